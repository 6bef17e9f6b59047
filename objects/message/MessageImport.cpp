// CMessage: rebuilding the message from raw MIME text (PutRaw, LoadFromFile), and CharsetDecode.
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "component/MemberResult.h"
#include "component/ReportError.h"
#include "encoding/Charset.h"
#include "encoding/MailDate.h"
#include "mime/AddressField.h"
#include "mime/MessageFields.h"
#include "mime/MessageFile.h"
#include "mime/MimeParser.h"
#include "mime/ParsedHeader.h"
#include "objects/message/Message.h"
#include "platform/Bstr.h"
#include "platform/CodePage.h"

using corvelin::CParsedAttachment;
using corvelin::Guarded;

// The text and the parts that the import replaces go before the new text is made, so that a
// large message is never held twice over, the old one beside the new.
HRESULT CMessage::PutRaw(BSTR Data) {
    return Guarded([&] {
        DropLoadedText();
        PutRawText(corvelin::BstrToNarrow(Data));
        return S_OK;
    });
}

void CMessage::DropLoadedText() {
    std::string().swap(m_rawText);
    while (m_body.GetChildCount() > 0) {
        m_body.RemoveChild(m_body.GetChildCount() - 1);
    }
}

// The body is parsed first: the parse changes nothing, and the charset it finds is the first
// property set. The parser holds its decoded texts and the base64 coder's buffers, so it is gone
// before the texts and attachments enter the model; the raw text is moved, never copied, so the
// import holds at most the text, its decoded contents and the model's copy of its texts at once.
// The header block is read once, into fields that the parser and every property share; they are
// views into raw, which stays in place until the last step.
void CMessage::PutRawText(std::string raw) {
    const corvelin::CParsedHeader header(raw);
    std::unique_ptr<CParsedAttachment> records;
    std::string charset;
    std::string textCharset;
    std::string htmlCharset;
    std::string text;
    std::string html;
    {
        corvelin::CMimeParser parser;
        parser.ParseBody(header, records);
        charset = parser.GetCharset();
        textCharset = parser.GetTextCharset();
        htmlCharset = parser.GetHTMLCharset();
        text = parser.TakeText();
        html = parser.TakeHTML();
    }
    m_rawText.clear();
    while (m_body.GetChildCount() > 0) {
        m_body.RemoveChild(m_body.GetChildCount() - 1);
    }
    AssignHeaderFields(header, charset);
    // With attachments the text is a part of its own, even an empty one, so that a message
    // without text reads as one (not as the multipart preamble that a container holds).
    if (!html.empty() || records != nullptr) {
        SetMultipart(true);
    }
    if (!html.empty()) {
        SetHTML(html, "");
    }
    std::string().swap(html);
    SetPlainText(text);
    std::string().swap(text);
    AddParsedAttachments(std::move(records));
    KeepReadableTexts(header, textCharset, htmlCharset);
    // Last: every setter above leaves the loaded state.
    m_rawText = std::move(raw);
}

void CMessage::AssignHeaderFields(const corvelin::CParsedHeader& header,
                                  const std::string& charset) {
    m_body.m_charset = charset;
    AssignSender(header);
    m_subject = header.Get("Subject");
    SetReplyTo(corvelin::GetReplyAddress(header));
    AssignRecipients(header, "To", RecipientTo);
    AssignRecipients(header, "CC", RecipientCc);
    AssignRecipients(header, "BCC", RecipientBcc);
    // Kept to be read; a changed message composes without it unless one is set or generated.
    m_messageId = header.Get("Message-ID");
    m_messageIdSource = m_messageId.empty() ? MessageIdSource::None : MessageIdSource::Loaded;
    // A message that names no priority gets none: a line "X-Priority: 0" would say one.
    LONG level = 0;
    if (corvelin::ReadPriorityField(header, level)) {
        SetPriority(level);
    } else {
        RemovePriorityLines();
    }
    // Nor is a date made up for a message without a readable one.
    std::int64_t time = 0;
    m_date = corvelin::ReadDateField(header, time) ? time : NO_DATE;
}

// The address fields are read as structure before their display names are decoded (RFC 2047
// §5), so the addresses go into the model as found, never through a text that a decoded comma
// or angle bracket would split again.
void CMessage::AssignSender(const corvelin::CParsedHeader& header) {
    const std::vector<corvelin::FieldMailbox> mailboxes =
        corvelin::ReadAddressList(header.GetRaw("From"));
    if (mailboxes.empty()) {
        SetSender("");
        return;
    }
    // As the Sender setter keeps a name: always in double quotes.
    m_sender = CMailAddress(corvelin::MailboxDisplayName(mailboxes.front(), true),
                            mailboxes.front().address);
}

void CMessage::AssignRecipients(const corvelin::CParsedHeader& header, std::string_view field,
                                int kind) {
    ClearRecipients(kind);
    for (const corvelin::FieldMailbox& mailbox : corvelin::ReadAddressList(header.GetRaw(field))) {
        AddRecipient(CMailAddress(corvelin::MailboxDisplayName(mailbox, false), mailbox.address),
                     kind);
    }
}

// The records come last attachment first; the parts go in in document order, so that a message
// composed again after an edit lists its attachments as the text it was read from did, and each
// record's data moves into its part.
void CMessage::AddParsedAttachments(std::unique_ptr<CParsedAttachment> records) {
    std::vector<CParsedAttachment*> inOrder;
    for (CParsedAttachment* record = records.get(); record != nullptr;
         record = record->m_next.get()) {
        inOrder.push_back(record);
    }
    for (auto it = inOrder.rbegin(); it != inOrder.rend(); ++it) {
        CParsedAttachment* record = *it;
        auto part = std::make_unique<CMailBodyPart>();
        // A part's size is 32-bit signed: of a record beyond 2 GiB (only a message file that
        // large can hold one) the part keeps what fits, as no rendering could carry more.
        const LONG size =
            record->m_dataSize > 0x7FFFFFFFu ? 0x7FFFFFFF : static_cast<LONG>(record->m_dataSize);
        part->SetData(std::move(record->m_data), size);
        record->m_dataSize = 0;
        part->m_contentType = record->m_contentType;
        part->m_filePath = record->m_fileName;
        part->m_charset = record->m_charset;
        part->m_name = record->m_name;
        part->m_nameCharset = record->m_nameCharset;
        AddBodyPart(std::move(part));
    }
}

// The bytes go to the import as they are: converting them to wide text and back would replace
// the bytes that the thread's code page does not define.
HRESULT CMessage::LoadFromFile(BSTR Filename) {
    return Guarded([&] {
        std::string raw;
        if (!corvelin::ReadMessageFile(corvelin::BstrToNarrow(Filename), raw)) {
            return ReportError(
                CLSID_Message,
                "Corvelin.Message: Error in LoadFromFile while opening message file.");
        }
        DropLoadedText();
        PutRawText(std::move(raw));
        return S_OK;
    });
}

HRESULT CMessage::CharsetDecode(BSTR Text, BSTR CharSet, BSTR* result) {
    return Guarded([&] {
        if (result == nullptr) {
            return E_POINTER;
        }
        const std::string charset = corvelin::BstrToNarrow(CharSet);
        std::u16string decoded;
        if (!corvelin::CharsetDecode(corvelin::BstrToNarrow(Text), charset, decoded)) {
            // An empty text would pass for the decoding of an empty one.
            const std::string description =
                "Corvelin.Message: Error in CharsetDecode: no converter for code page " +
                std::to_string(corvelin::CharsetToCodePage(charset)) + ".";
            return ReportError(CLSID_Message, description.c_str());
        }
        if (decoded.size() > 0x7FFFFFFFu) {
            return E_OUTOFMEMORY;
        }
        *result = SysAllocStringLen(decoded.data(), static_cast<UINT>(decoded.size()));
        return *result != nullptr ? S_OK : E_OUTOFMEMORY;
    });
}
