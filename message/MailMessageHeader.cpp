// CMailMessage's header writer.
#include "encoding/HeaderWord.h"
#include "message/AddressListParser.h"
#include "message/CrLfText.h"
#include "message/HeaderDate.h"
#include "message/HeaderFolding.h"
#include "message/MailMessage.h"
#include "message/MessageId.h"
#include "platform/LastError.h"
#include "platform/LocalTime.h"

std::string CMailMessage::ContentLines() const {
    using corvelin::FoldLineBreaks;
    const std::string type = FoldLineBreaks(m_body.m_contentType);
    std::string lines;
    if (!m_multipart) {
        // A text that came without a label (a message read from one that named none) goes out
        // without one: "charset=" with no value is no parameter (RFC 2045 §5.1).
        lines.append("Content-Type: ").append(type);
        if (!m_body.m_charset.empty()) {
            lines.append(";\r\n\tcharset=").append(FoldLineBreaks(m_body.m_charset));
        }
        lines.append("\r\n");
        return lines;
    }
    // No transfer encoding for the multipart body as a whole: RFC 2045 §6.4 allows only 7bit,
    // 8bit or binary there, and its parts carry their own (quoted-printable texts, base64
    // files), so the body is 7-bit, the default (§6.1).
    lines.append("MIME-Version: 1.0\r\n");
    std::string value = m_body.m_contentType;
    if (m_body.GetChildCount() > 0) {
        value.append("; boundary=\"").append(m_body.m_boundary).append("\"");
    }
    // multipart/related with a 36-character boundary is 80 characters: the boundary then goes
    // on a folded line of its own (RFC 5322 §2.1.1).
    corvelin::AppendHeaderField(lines, "Content-Type", value, corvelin::FieldSyntax::Unknown);
    return lines;
}

// Reply-To is kept as the caller gave it. A 7-bit one is written so; one with an 8-bit display
// name is read as a list, so that its names are encoded and its addresses are not, as in From.
void CMailMessage::AppendReplyTo(std::string& header) const {
    const std::string text = m_replyTo.Format();
    std::vector<CMailAddress> list;
    if (corvelin::HasEightBitBytes(text)) {
        const DWORD lastError = GetLastError();
        list = CAddressListParser::Parse(text);
        SetLastError(lastError);
    }
    if (list.empty()) {
        corvelin::AppendHeaderField(header, "Reply-To", text, corvelin::FieldSyntax::AddressList);
    } else {
        corvelin::AppendAddressField(header, "Reply-To", list, m_body.m_charset);
    }
}

std::string CMailMessage::BuildHeader() const {
    using corvelin::AppendEncodedHeaderField;
    using corvelin::FieldSyntax;
    const std::string zone = corvelin::FormatZoneOffset(corvelin::CurrentTimeZoneBias());
    const std::string date = corvelin::FormatHeaderDate(m_date, zone);
    const std::string& charset = m_body.m_charset;
    std::string header;
    header.reserve(512);
    corvelin::AppendAddressField(header, "From", {m_sender}, charset);
    corvelin::AppendAddressField(header, "To", m_to, charset);
    // The Cc line is left out when the list, joined, is empty text.
    if (m_cc.size() > 1 || (m_cc.size() == 1 && !m_cc[0].Format().empty())) {
        corvelin::AppendAddressField(header, "Cc", m_cc, charset);
    }
    AppendEncodedHeaderField(header, "Subject", m_subject, FieldSyntax::Unstructured, charset);
    AppendEncodedHeaderField(header, "Date", date, FieldSyntax::Unknown, charset);
    if (m_generateMessageId && m_messageIdSource != MessageIdSource::Set &&
        m_messageIdSource != MessageIdSource::Generated) {
        m_messageId = corvelin::NewMessageId(m_sender.m_address);
        m_messageIdSource = MessageIdSource::Generated;
    }
    if (!m_messageId.empty() && m_messageIdSource != MessageIdSource::Loaded) {
        corvelin::AppendHeaderField(header, "Message-ID", m_messageId, FieldSyntax::Unknown);
    }
    AppendEncodedHeaderField(header, "X-Mailer", m_mailer, FieldSyntax::Unstructured, charset);
    const std::string content = ContentLines();
    corvelin::AppendHeaderLines(header, std::string_view(content).substr(0, content.size() - 2));
    if (!m_replyTo.m_address.empty()) {
        AppendReplyTo(header);
    }
    // Custom lines are written as given, their CR LF line breaks included: adding whole lines of
    // their own is what they are for. A lone CR or LF is folded as in every other value.
    for (const std::string& line : m_customHeaders) {
        corvelin::AppendHeaderLines(header, corvelin::FoldBareLineBreaks(line));
    }
    return header;
}
