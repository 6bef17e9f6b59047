// CMailMessage's header writer.
#include "encoding/HeaderWord.h"
#include "message/HeaderDate.h"
#include "message/MailMessage.h"
#include "platform/LocalTime.h"

namespace {

std::string JoinAddresses(const std::vector<CMailAddress>& list) {
    std::string text;
    for (const CMailAddress& address : list) {
        if (!text.empty()) {
            text.push_back(',');
        }
        text.append(address.Format());
    }
    return text;
}

// "Name: value" CRLF, where a line break inside value continues the field on a folded line.
void AppendField(std::string& header, const char* name, std::string_view value) {
    header.append(name).append(": ").append(corvelin::FoldLineBreaks(value)).append("\r\n");
}

}  // namespace

std::string CMailMessage::ContentLines() const {
    using corvelin::FoldLineBreaks;
    const std::string type = FoldLineBreaks(m_body.m_contentType);
    std::string lines;
    if (!m_multipart) {
        lines.append("Content-Type: ").append(type).append(";\r\n\tcharset=");
        lines.append(FoldLineBreaks(m_body.m_charset)).append("\r\n");
        return lines;
    }
    lines.append("Content-Transfer-Encoding: quoted-printable\r\nMIME-Version: 1.0\r\n");
    lines.append("Content-Type: ").append(type);
    if (m_body.GetChildCount() > 0) {
        lines.append("; boundary=\"").append(m_body.m_boundary).append("\"");
    }
    lines.append("\r\n");
    return lines;
}

std::string CMailMessage::BuildHeader() const {
    const std::string zone = corvelin::FormatZoneOffset(corvelin::CurrentTimeZoneBias());
    const std::string date = corvelin::FormatHeaderDate(m_date, zone);
    const std::string cc = JoinAddresses(m_cc);
    std::string header;
    header.reserve(512);
    AppendField(header, "From", EncodeHeaderWord(m_sender.Format()));
    AppendField(header, "To", EncodeHeaderWord(JoinAddresses(m_to)));
    if (!cc.empty()) {
        AppendField(header, "Cc", EncodeHeaderWord(cc));
    }
    AppendField(header, "Subject", EncodeHeaderWord(m_subject));
    AppendField(header, "Date", EncodeHeaderWord(date));
    AppendField(header, "X-Mailer", EncodeHeaderWord(m_mailer));
    header.append(ContentLines());
    if (!m_replyTo.m_address.empty()) {
        AppendField(header, "Reply-To", m_replyTo.Format());
    }
    // Custom lines are written as given: adding whole lines of their own is what they are for.
    for (const std::string& line : m_customHeaders) {
        header.append(line).append("\r\n");
    }
    return header;
}
