// The outgoing message model: header fields, address lists, custom header lines and one
// top-level body part, with the MIME writer that renders them.
//
// Body structure: a single text part, or (multipart mode, switched on by the first HTML text or
// attachment and never off) a container whose own text is a fixed preamble and whose children
// are the text, HTML and attachment parts. GetRaw, SaveToFile and the SMTP transfer all write
// the message through ComposeInto, into an automation string, a file and the data phase's
// dot-stuffing sink. Signed mail (m_dkim) is composed whole, signed, and then written to the
// sink with its DKIM-Signature field first.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "message/DkimSettings.h"
#include "message/MailAddress.h"
#include "message/MailBodyPart.h"

// Selects a recipient list.
enum RecipientKind : int { RecipientTo = 0, RecipientCc = 1, RecipientBcc = 2 };

class CMailMessage {
public:
    // The preamble text of a multipart body.
    static constexpr const char* MULTIPART_PREAMBLE = "This is a multi-part message in MIME format";

    // Date now, empty addresses and lists, a single text/plain part with a fresh boundary.
    CMailMessage();
    CMailMessage(const CMailMessage&) = delete;
    CMailMessage& operator=(const CMailMessage&) = delete;
    virtual ~CMailMessage();

    // The message header: complete lines, each ending in CRLF, without the blank line after
    // them. From, To, (Cc,) Subject, Date, (Message-ID,) X-Mailer, the content lines, (Reply-To,)
    // then the custom lines unchanged. There is never a Bcc line. A line break inside the sender,
    // the recipients, the subject or another field value is written as a folded continuation (CRLF
    // and a space), so it cannot start a header field of its own. The text has no dot-stuffing.
    // A field with a line longer than 78 characters is folded (HeaderFolding.h); every other
    // field is written as it always was.
    virtual std::string BuildHeader() const;

    // Body structure.
    void SetPlainText(std::string_view text);
    // Switches multipart mode on (when it is not yet), then sets or adds the text/html child.
    void SetHTML(std::string_view html, std::string_view contentBase);
    void SetMultipart(bool on);
    // Switches multipart mode on and appends a copy of part as the last child.
    void AddBodyPart(const CMailBodyPart& part);
    // The same with part itself, without copying it.
    void AddBodyPart(std::unique_ptr<CMailBodyPart> part);
    std::string GetPlainText() const { return m_body.GetText(); }
    // Neither multipart mode nor children: the body is the top-level part's stored text.
    bool IsSinglePart() const { return !m_multipart && m_body.GetChildCount() == 0; }
    // The text of the text/html child, or empty.
    std::string GetHTML() const;

    // The two forms of the composed text. Text (GetRaw, SaveToFile, GetSize) closes the top-level
    // part with its delimiter always; Transfer (the SMTP data phase) closes a part only when it
    // has children, so a multipart message without children goes out without the delimiter.
    // Every other byte is the same in both.
    enum class ComposeForm { Text, Transfer };
    // Where a composition stopped: Done, or the piece the sink refused (or, for PartBody, the
    // body that could not be read and that the sink could not take back), or Signing when the
    // message could not be signed (GetComposeFailure tells why; nothing went to the sink).
    enum class ComposeStep { Done, Header, Separator, Body, PartHeader, PartBody, Footer, Signing };

    // The whole message as text: BuildHeader, a blank line, then the single part's stored text or
    // the multipart renderings (a body that fails to render is left out, its part header stays).
    // Signed as ComposeInto signs; empty when signing fails.
    std::string ComposeText();
    // The one writer of the message: the text of ComposeText (in form) handed to sink in pieces,
    // after its exact length (ComposedSize). BuildHeader, the blank line, then the single part's
    // stored text, or the part tree depth-first: each part's header (not the top-level one's,
    // which is in the message header), its body, its children, and its closing delimiter.
    // Attachments are encoded as their data or files are read, text parts in slices, so that
    // nothing but the sink holds the whole text. A body that cannot be read is taken back from
    // the sink (CTextSink::Rewind) and left out.
    //
    // With m_dkim.m_sign on, the text is composed whole first and signed (CDkimSigner), then the
    // DKIM-Signature field and the text go to the sink; nothing goes to it when signing fails.
    ComposeStep ComposeInto(CTextSink& sink, ComposeForm form = ComposeForm::Text);
    // The number of bytes ComposeInto writes unsigned, counted without composing: the headers
    // are built, the text bodies counted by a pass of their encoder, the attachments from their
    // sizes. (A signed text is longer by its DKIM-Signature field, which only signing tells.)
    std::uint64_t ComposedSize(ComposeForm form = ComposeForm::Text) const;
    // "DKIM signing failed: " and the reason, after a ComposeInto that could not sign; else empty.
    const std::string& GetComposeFailure() const { return m_composeFailure; }
    // After ComposeInto: whether a body was left out because it could not be rendered (an
    // attached file that cannot be read).
    bool LeftOutBody() const { return m_leftOutBody; }

    // Address lists.
    // Appends every address of the text (CAddressListParser::Parse) to the list of kind; true
    // whatever the parse gave.
    bool AddRecipients(std::string_view text, int kind);
    // Appends a copy; returns its index, or -1 (nothing added) for an unknown kind.
    int AddRecipient(const CMailAddress& address, int kind);
    // 0 for an unknown kind.
    int GetRecipientCount(int kind) const;
    // Null for an unknown kind or an index out of range.
    const CMailAddress* GetRecipient(int index, int kind) const;
    // Empties the list of kind.
    void ClearRecipients(int kind);

    // Custom header lines, stored without line ends and written unchanged after the other lines.
    void AddCustomHeader(std::string_view line);
    int GetCustomHeaderCount() const { return static_cast<int>(m_customHeaders.size()); }
    // Empty for an index out of range.
    std::string GetCustomHeader(int index) const;
    // An index out of range does nothing.
    void RemoveCustomHeader(int index);

    // text unchanged when it is 7-bit, else one Q encoded-word in m_body's charset.
    std::string EncodeHeaderWord(std::string_view text) const;

    // Attachments: children of m_body that are neither text/plain nor text/html, numbered from 0.
    // Splits paths at every "," and ";", trims each piece and adds each existing file as an
    // attachment; returns the number added.
    int AddAttachments(std::string_view paths);
    // Adds the one file at path (trimmed, never split) as an attachment named name and of type
    // contentType. An empty name is the path's last component, as AddAttachments names it; an
    // empty type is the one the name written gives (FileNameToContentType). False, nothing
    // added, when path names no regular file.
    bool AddAttachmentAs(std::string_view path, std::string_view name,
                         std::string_view contentType);
    int CountAttachments() const;
    // Null when index locates no attachment.
    CMailBodyPart* LocateAttachment(int index);
    // Removes attachment index; nothing when index locates none.
    void RemoveAttachment(int index);
    // Removes every attachment (text and HTML children stay, multipart mode stays on).
    void RemoveAllAttachments();

    CMailAddress m_sender;
    // m_date of a message without a date: a received one whose Date field is missing or does
    // not read as a date. Any negative m_date counts as none; its Date property reads 0.0, and
    // the header gives the time of composition.
    static constexpr std::int64_t NO_DATE = -1;

    // Seconds since 1970-01-01 00:00 UTC, or NO_DATE.
    std::int64_t m_date = 0;
    std::string m_subject;
    std::string m_mailer = "Corvelin (CSMTPConnection v2.25)";
    CMailAddress m_replyTo;
    CMailBodyPart m_body;
    std::vector<CMailAddress> m_to;
    std::vector<CMailAddress> m_cc;
    std::vector<CMailAddress> m_bcc;
    std::vector<std::string> m_customHeaders;
    bool m_multipart = false;
    // How the message is signed, and whether it is.
    CDkimSettings m_dkim;

    // Where the message's Message-ID came from: a loaded text's is kept to be read, not written
    // again once the message changes; one set or generated is written by BuildHeader.
    enum class MessageIdSource { None, Loaded, Set, Generated };
    // The Message-ID value, angle brackets included; empty for none. BuildHeader fills it when
    // it generates one, so that the message keeps that id from then on.
    mutable std::string m_messageId;
    mutable MessageIdSource m_messageIdSource = MessageIdSource::None;
    // When set, BuildHeader writes a Message-ID, generating one (NewMessageId with the sender's
    // domain) unless one was set or generated before.
    bool m_generateMessageId = false;

private:
    std::vector<CMailAddress>* List(int kind);
    const std::vector<CMailAddress>* List(int kind) const;
    std::string ContentLines() const;
    void AppendReplyTo(std::string& header) const;
    void MakeContainer(const char* contentType);
    // The size of part and what it holds; the part headers (HeaderText) in the order they are
    // written are appended to headers, when given.
    std::uint64_t CountPart(const CMailBodyPart& part, bool topLevel, ComposeForm form,
                            std::vector<std::string>* headers) const;
    ComposeStep WritePart(CTextSink& sink, const CMailBodyPart& part, bool topLevel,
                          ComposeForm form, const std::vector<std::string>& headers,
                          std::size_t& nextHeader);
    // ComposeInto without the signature; ComposeSigned (MailMessageSigning.cpp) signs it.
    ComposeStep WriteComposition(CTextSink& sink, ComposeForm form);
    ComposeStep ComposeSigned(CTextSink& sink, ComposeForm form);

    std::string m_composeFailure;
    bool m_leftOutBody = false;
};
