// The outgoing message model: header fields, address lists, custom header lines and one
// top-level body part, with the MIME writer that renders them.
//
// Body structure: a single text part, or (multipart mode, switched on by the first HTML text or
// attachment and never off) a container whose own text is a fixed preamble and whose children
// are the text, HTML and attachment parts. The SMTP transfer sends BuildHeader, a blank line, and
// then either m_body.GetText() (IsSinglePart) or m_body's body (as WriteBody writes it), each
// child's rendered header and body, and m_body's rendered footer: the same bytes as ComposeText,
// which it passes through the data phase's dot-stuffing on the way. Signed mail (m_dkim) goes out
// as its one signed composition instead, ComposeInto's text.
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

    // The whole message as text: BuildHeader, a blank line, then the single part's stored text or
    // the multipart renderings (a body that fails to render is left out, its part header stays).
    // Signed as ComposeInto signs; empty when signing fails.
    std::string ComposeText();
    // The same text handed to sink in pieces (an estimate of its length first): attachments are
    // encoded as their data or files are read, text parts in slices, so that nothing but the
    // sink holds the whole text. False when the sink refused a piece.
    //
    // With m_dkim.m_sign on, the text is composed whole first and signed (CDkimSigner), then the
    // DKIM-Signature field and the text go to the sink; nothing goes to it when signing fails,
    // which returns false with the reason in GetComposeFailure.
    bool ComposeInto(CTextSink& sink);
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
    // ComposeInto without the signature; ComposeSigned (MailMessageSigning.cpp) signs it.
    bool WriteComposition(CTextSink& sink);
    bool ComposeSigned(CTextSink& sink);
    // Whether the sink took a body; notes one that was left out.
    bool Accepted(CMailBodyPart::BodyOutcome outcome);

    std::string m_composeFailure;
    bool m_leftOutBody = false;
};
