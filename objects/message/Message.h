// The Message object: one e-mail message that a caller composes through the properties of
// IMessage, or that is loaded from raw MIME text and read back.
//
// The object is its model: every property reads or writes the inherited CMailMessage directly,
// and SMTP.Send reaches the same model through GetRef's handle. A loaded message keeps its raw
// text (m_rawText), which GetRaw, GetHeader, GetOriginalHeader, GetSize and SaveToFile return
// or write until the first member that changes the message empties it.
//
// Every member returns S_OK unless stated otherwise; a null out pointer gives E_POINTER and
// running out of memory E_OUTOFMEMORY. AddAttachment, SaveAttachment, SaveToFile and
// LoadFromFile report their failures through ReportError (DISP_E_EXCEPTION with a description in
// the thread's error record).
//
// Text crosses the interface in the thread's ANSI code page; a received message keeps the bytes
// of its own charset (CharsetDecode converts them).
#pragma once

#include <memory>
#include <string>

#include "component/DualInterface.h"
#include "component/DualObject.h"
#include "corvelin/corvelin.h"
#include "message/MailMessage.h"
#include "objects/message/ReadableTexts.h"

namespace corvelin {
class CParsedAttachment;
class CParsedHeader;
}  // namespace corvelin

class CMessage
    : public corvelin::CDualObject<CMessage, IMessage, IID_IMessage, CLSID_Message, LIBID_Corvelin,
                                   corvelin::CDualInterface<IMessageSigning, IID_IMessageSigning>,
                                   corvelin::CDualInterface<IMessage2, IID_IMessage2>>,
      public CMailMessage {
public:
    // The model's defaults with X-Mailer "Corvelin", and CharSet "utf-8" when the calling thread's
    // code page is UTF-8 (65001); registers the GetRef handle.
    CMessage();
    ~CMessage() override;

    HRESULT get_Sender(BSTR* value) override;
    // "Name <address>" stores the name (spaces and double quotes trimmed) in double quotes and
    // the address (spaces and angle brackets trimmed); text without "<" is the address as is.
    HRESULT put_Sender(BSTR value) override;
    // The list in display form, addresses separated by ";".
    HRESULT get_Recipients(BSTR* value) override;
    // Replaces the list; a text that does not parse leaves it empty (and still succeeds).
    HRESULT put_Recipients(BSTR value) override;
    // The text/plain child's text, else the top-level part's, as set (line ends CR LF).
    HRESULT get_Text(BSTR* value) override;
    HRESULT put_Text(BSTR value) override;
    // Loaded: the raw text as it came. Composed: the model's text, signed when DKIMSign is on; a
    // message that cannot be signed fails with "Corvelin.Message: Error in GetRaw: DKIM signing
    // failed: " and the reason (the same for GetSize and SaveToFile, naming them).
    HRESULT GetRaw(BSTR* result) override;
    HRESULT get_Subject(BSTR* value) override;
    HRESULT put_Subject(BSTR value) override;
    HRESULT GetRef(LONG* result) override;
    HRESULT get_ReplyTo(BSTR* value) override;
    // Stored unparsed; with RequestReadConfirm set, also adds a Disposition-Notification-To line.
    HRESULT put_ReplyTo(BSTR value) override;
    HRESULT get_TextHTML(BSTR* value) override;
    HRESULT put_TextHTML(BSTR value) override;
    // Fails with "AddAttachment error" when no piece of FilePath names a regular file (links
    // followed); pieces that name none, or a directory, FIFO or device, are skipped.
    HRESULT AddAttachment(BSTR FilePath) override;
    HRESULT get_RequestReadConfirm(LONG* value) override;
    // Non-zero with a Reply-To address adds a Disposition-Notification-To line (each time).
    HRESULT put_RequestReadConfirm(LONG value) override;
    HRESULT get_RecipientsCC(BSTR* value) override;
    HRESULT put_RecipientsCC(BSTR value) override;
    HRESULT get_RecipientsBCC(BSTR* value) override;
    HRESULT put_RecipientsBCC(BSTR value) override;
    // The number of the last "X-Priority: " custom line, 0 without one.
    HRESULT get_PriorityLevel(_MessagePriorityLevel* value) override;
    // Replaces every "X-Priority: " custom line with one line for value (any value).
    HRESULT put_PriorityLevel(_MessagePriorityLevel value) override;
    HRESULT AddCustomHeader(BSTR HeaderLine) override;
    // Local time, to the second.
    HRESULT get_Date(DATE* value) override;
    HRESULT put_Date(DATE value) override;
    // Rebuilds the message from raw MIME text (PutRawText) and keeps the text for GetRaw.
    HRESULT PutRaw(BSTR Data) override;
    HRESULT GetAttachmentCount(LONG* result) override;
    // Leaves result untouched when Index locates no attachment.
    HRESULT GetAttachmentName(LONG Index, BSTR* result) override;
    // Writes the attachment's bytes to FilePath, completely or not at all: a received one's data
    // (an empty file for empty data), a composed one's file as it is now. Nothing for an Index
    // that locates no attachment. A file that cannot be read or written fails with a description
    // naming it and the reason (DescribeFileFailure).
    HRESULT SaveAttachment(LONG Index, BSTR FilePath) override;
    // Loaded: the raw text before its first blank line; composed: BuildHeader.
    HRESULT GetHeader(BSTR* result) override;
    // Leaves result untouched when Index locates no attachment.
    HRESULT GetAttachmentSize(LONG Index, LONG* result) override;
    HRESULT get_CharSet(BSTR* value) override;
    HRESULT put_CharSet(BSTR value) override;
    // The characters that Text's bytes (the thread's code page undone) stand for in the charset
    // named CharSet (corvelin::CharsetDecode): all of them, zero characters included. Fails with
    // "Corvelin.Message: Error in CharsetDecode: no converter for code page <n>." when the
    // platform cannot convert that page, rather than answer an empty text.
    HRESULT CharsetDecode(BSTR Text, BSTR CharSet, BSTR* result) override;
    // Bytes of the narrow GetRaw text.
    HRESULT GetSize(LONG* result) override;
    // A "BCC: " line (when there are Bcc recipients and the text has no such field), then the
    // GetRaw text; the file is written completely or not at all. A failure leaves the target as
    // it was and is reported with a description naming the file and the reason.
    HRESULT SaveToFile(BSTR Filename) override;
    // Reads the file's bytes (every one, zero bytes included) and rebuilds the message from them as
    // PutRaw does, without passing them through the code page. A file that cannot be opened
    // fails with "Corvelin.Message: Error in LoadFromFile while opening message file." and
    // leaves the message as it was.
    HRESULT LoadFromFile(BSTR Filename) override;
    HRESULT GetOriginalHeader(BSTR* result) override;
    // Always 1.
    HRESULT ClearAttachment(LONG Index, LONG* result) override;
    // The number of child parts before the call minus 1.
    HRESULT ClearAllAttachments(LONG* result) override;

    // IMessageSigning (MessageSigning.cpp): the model's DKIM settings. None of the setters
    // changes the message, so a loaded text stays as it is. DKIMHeaders takes a list of field
    // names (IsDkimHeaderList) and DKIMCanonicalization "relaxed/relaxed" or "simple/simple";
    // E_INVALIDARG for any other text, which leaves the value as it was.
    HRESULT get_DKIMDomain(BSTR* value) override;
    HRESULT put_DKIMDomain(BSTR value) override;
    HRESULT get_DKIMSelector(BSTR* value) override;
    HRESULT put_DKIMSelector(BSTR value) override;
    HRESULT get_DKIMKeyFile(BSTR* value) override;
    HRESULT put_DKIMKeyFile(BSTR value) override;
    HRESULT get_DKIMHeaders(BSTR* value) override;
    HRESULT put_DKIMHeaders(BSTR value) override;
    HRESULT get_DKIMCanonicalization(BSTR* value) override;
    HRESULT put_DKIMCanonicalization(BSTR value) override;
    HRESULT get_DKIMSign(VARIANT_BOOL* value) override;
    HRESULT put_DKIMSign(VARIANT_BOOL value) override;

    // IMessage2 (see corvelin.h). Setting MessageID or GenerateMessageID leaves the loaded state,
    // as every setter does.
    HRESULT get_MessageID(BSTR* value) override;
    HRESULT put_MessageID(BSTR value) override;
    HRESULT get_GenerateMessageID(VARIANT_BOOL* value) override;
    HRESULT put_GenerateMessageID(VARIANT_BOOL value) override;
    // Leaves result untouched when Index locates no attachment.
    HRESULT GetAttachmentContentType(LONG Index, BSTR* result) override;
    HRESULT AddAttachmentAs(BSTR FilePath, BSTR Name, BSTR ContentType) override;

    // PutRaw on narrow text (CR LF or bare LF line ends): every property the header and body
    // give, set as its setter sets it, in this order: CharSet (the charset parameter of the first
    // Content-Type field that has one), Sender, Subject, ReplyTo, Recipients, RecipientsCC,
    // RecipientsBCC, PriorityLevel, Date, TextHTML (when there is one), Text; the earlier child
    // parts are removed first and the attachments added last, in the order of the text. Address
    // fields are split into mailboxes before their names are decoded.
    // A missing X-Priority field leaves no priority line; a missing or unreadable Date field
    // leaves the message without a date (NO_DATE: Date reads 0.0). Properties the text does not
    // give (RequestReadConfirm, custom lines) keep their values. raw is kept as m_rawText.
    void PutRawText(std::string raw);

    // Value of RequestReadConfirm; non-zero means requested.
    LONG m_requestReadConfirm = 0;
    // The raw text the message was loaded from; empty for a composed message.
    std::string m_rawText;

private:
    HRESULT GetList(int kind, BSTR* value);
    // The list's display form, addresses separated by ";".
    std::string ListText(int kind) const;
    // The plain text: the text/plain child's, else the top-level part's.
    const std::string& PlainText() const;
    // The member's text as bytes, or on a thread whose code page is UTF-8 the loaded text
    // converted from its own charset (MessageReadable.cpp).
    HRESULT ReturnReadable(BSTR* value, CReadableTexts::Field field, const std::string& bytes);
    HRESULT ReturnBody(BSTR* value, bool html, const std::string& bytes);
    HRESULT ReturnAttachmentName(BSTR* value, const CMailBodyPart& attachment) const;
    static CReadableTexts::Field ListField(int kind);
    void KeepReadableTexts(const corvelin::CParsedHeader& header, const std::string& textCharset,
                           const std::string& htmlCharset);
    HRESULT PutList(int kind, BSTR value);
    void AddReadConfirmLine();
    // The setters on narrow text, shared by the properties and PutRawText; none of them empties
    // m_rawText.
    void SetSender(const std::string& text);
    void SetList(int kind, const std::string& text);
    void SetReplyTo(const std::string& address);
    void SetPriority(LONG level);
    void RemovePriorityLines();
    // Frees the raw text and the child parts, which an import replaces.
    void DropLoadedText();
    // SaveToFile's file: the BCC line when needed, then the loaded text, or composed when given
    // (a signed composition), or the composition streamed; false with the thread's last error
    // set, the target untouched.
    bool WriteMessageFile(const std::string& path, const std::string* composed);
    // PutRawText's steps (MessageImport.cpp), on the header block read once.
    void AssignHeaderFields(const corvelin::CParsedHeader& header, const std::string& charset);
    void AssignSender(const corvelin::CParsedHeader& header);
    void AssignRecipients(const corvelin::CParsedHeader& header, std::string_view field, int kind);
    void AddParsedAttachments(std::unique_ptr<corvelin::CParsedAttachment> records);
    // The composed text for GetSize and SaveToFile; a failure to sign is reported for member.
    HRESULT ComposeForMember(const char* member, std::string& text);
    HRESULT ReportComposeFailure(const char* member);

    LONG m_handle = 0;
    CReadableTexts m_readable;
};
