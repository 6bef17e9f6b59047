// CMessage: the texts of a loaded message for a thread whose code page is UTF-8.
#include "component/MemberResult.h"
#include "encoding/Charset.h"
#include "encoding/Utf8Scan.h"
#include "mime/AddressField.h"
#include "mime/MessageFields.h"
#include "mime/ParsedHeader.h"
#include "objects/message/Message.h"
#include "platform/Bstr.h"
#include "platform/CodePage.h"

namespace {

// The bytes converted from charset for a caller whose code page is UTF-8; as they are when
// charset is empty or UTF-8 itself, or cannot be converted.
HRESULT ReturnConverted(BSTR* value, std::string_view bytes, std::string_view charset) {
    std::u16string wide;
    if (charset.empty() || corvelin::CharsetToCodePage(charset) == CP_UTF8 ||
        !corvelin::CharsetDecode(bytes, charset, wide)) {
        return corvelin::ReturnText(value, bytes);
    }
    if (value == nullptr) {
        return E_POINTER;
    }
    if (wide.size() > 0x7FFFFFFFu) {
        return E_OUTOFMEMORY;
    }
    *value = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
    return *value != nullptr ? S_OK : E_OUTOFMEMORY;
}

// A list in the display form of the Recipients properties, names converted to UTF-8.
std::string Utf8List(const corvelin::CParsedHeader& header, std::string_view field, bool sender,
                     std::string_view charset) {
    std::string text;
    for (const corvelin::FieldMailbox& mailbox :
         corvelin::ReadAddressList(header.GetRaw(field), true, charset)) {
        const CMailAddress address(corvelin::MailboxDisplayName(mailbox, sender), mailbox.address);
        text.append(text.empty() ? "" : ";").append(address.Format());
        if (sender) {
            break;
        }
    }
    return text;
}

}  // namespace

CReadableTexts::Field CMessage::ListField(int kind) {
    return kind == RecipientCc    ? CReadableTexts::Cc
           : kind == RecipientBcc ? CReadableTexts::Bcc
                                  : CReadableTexts::To;
}

// The charset of a body text is its part's, else the message's first. Header bytes outside
// encoded words that are no UTF-8 are taken to be in the message's charset too: senders that
// write them raw write them in the charset of their texts.
void CMessage::KeepReadableTexts(const corvelin::CParsedHeader& header,
                                 const std::string& textCharset, const std::string& htmlCharset) {
    const std::string& fallback = m_body.m_charset;
    m_readable.Clear();
    m_readable.KeepField(CReadableTexts::Sender, m_sender.Format(),
                         Utf8List(header, "From", true, fallback));
    m_readable.KeepField(CReadableTexts::Subject, m_subject, header.GetAsUtf8("Subject", fallback));
    m_readable.KeepField(CReadableTexts::ReplyTo, m_replyTo.Format(),
                         corvelin::GetReplyAddress(header, true, fallback));
    m_readable.KeepField(CReadableTexts::To, ListText(RecipientTo),
                         Utf8List(header, "To", false, fallback));
    m_readable.KeepField(CReadableTexts::Cc, ListText(RecipientCc),
                         Utf8List(header, "CC", false, fallback));
    m_readable.KeepField(CReadableTexts::Bcc, ListText(RecipientBcc),
                         Utf8List(header, "BCC", false, fallback));
    m_readable.KeepBodyCharset(false, textCharset.empty() ? fallback : textCharset, PlainText());
    m_readable.KeepBodyCharset(true, htmlCharset.empty() ? fallback : htmlCharset, GetHTML());
}

HRESULT CMessage::ReturnReadable(BSTR* value, CReadableTexts::Field field,
                                 const std::string& bytes) {
    if (GetACP() == CP_UTF8) {
        if (const std::string* utf8 = m_readable.FieldAsUtf8(field, bytes)) {
            return corvelin::ReturnText(value, *utf8);
        }
    }
    return corvelin::ReturnText(value, bytes);
}

HRESULT CMessage::ReturnBody(BSTR* value, bool html, const std::string& bytes) {
    const std::string* charset =
        GetACP() == CP_UTF8 ? m_readable.BodyCharset(html, bytes) : nullptr;
    return ReturnConverted(value, bytes, charset != nullptr ? *charset : std::string_view());
}

// A received name is converted from the charset it came in (CParsedAttachment::m_nameCharset);
// any other name that is no UTF-8 is in the message's charset, as the composer writes it.
HRESULT CMessage::ReturnAttachmentName(BSTR* value, const CMailBodyPart& attachment) const {
    const std::string& name = attachment.GetName();
    std::string_view charset = attachment.m_nameCharset;
    if (charset.empty() && !corvelin::IsUtf8(name)) {
        charset = m_body.m_charset;
    }
    return ReturnConverted(value, name, GetACP() == CP_UTF8 ? charset : std::string_view());
}
