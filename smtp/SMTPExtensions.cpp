#include "smtp/SMTPExtensions.h"

#include <algorithm>

#include "encoding/AsciiCase.h"
#include "encoding/DecimalNumber.h"
#include "smtp/SMTPReplyParser.h"

namespace {

// RFC 1870 §4: size-param ::= [1*DIGIT]. Anything but digits names no limit.
std::uint64_t ParseSizeLimit(std::string_view parameter) {
    std::uint64_t value = 0;
    return corvelin::ParseDigits(parameter, value) ? value : 0;
}

}  // namespace

void CSMTPExtensions::Clear() {
    m_lines.clear();
    m_keywords.clear();
    m_sizeLimit = 0;
}

void CSMTPExtensions::Read(std::string_view reply, std::string_view lineEnd) {
    Clear();
    if (lineEnd.empty()) {
        return;
    }
    // The first line greets; the extensions follow it.
    std::size_t start = reply.find(lineEnd);
    while (start != std::string_view::npos) {
        start += lineEnd.size();
        const std::size_t end = reply.find(lineEnd, start);
        const std::string_view line =
            reply.substr(start, end == std::string_view::npos ? end : end - start);
        start = end;
        int code = 0;
        if (!CSMTPReplyParser::LineCode(line, code) || line.size() <= 4) {
            continue;
        }
        const std::string_view text = line.substr(4);
        const std::size_t space = text.find(' ');
        std::string keyword = corvelin::AsciiUpperCopy(text.substr(0, space));
        if (keyword == "SIZE") {
            m_sizeLimit =
                ParseSizeLimit(space == std::string_view::npos ? "" : text.substr(space + 1));
        }
        m_keywords.push_back(std::move(keyword));
        if (!m_lines.empty()) {
            m_lines += "\r\n";
        }
        m_lines += text;
    }
}

bool CSMTPExtensions::Offers(std::string_view keyword) const {
    const std::string upper = corvelin::AsciiUpperCopy(keyword);
    return std::find(m_keywords.begin(), m_keywords.end(), upper) != m_keywords.end();
}
