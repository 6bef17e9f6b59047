#include "imap/IMAPResponseFramer.h"

#include <cstdint>

#include "encoding/DecimalNumber.h"

namespace {

// The length a line (through its LF) announces when it ends in "{n}" or "{n+}" before its
// CR LF (the brace opening a value); false when it announces none. Digits beyond what 64 bits hold
// announce "too long".
bool AnnouncedLiteral(std::string_view line, bool afterLiteral, std::uint64_t& length) {
    std::string_view body = line.substr(0, line.size() - 1);
    if (body.ends_with('\r')) {
        body.remove_suffix(1);
    }
    if (!body.ends_with('}')) {
        return false;
    }
    body.remove_suffix(1);
    if (body.ends_with('+')) {
        body.remove_suffix(1);
    }
    // The digits after the last brace, all of them, announce the length.
    const std::size_t brace = body.rfind('{');
    std::uint64_t announced = 0;
    if (brace == std::string_view::npos ||
        !corvelin::ParseDigits(body.substr(brace + 1), announced)) {
        return false;
    }
    // The brace (or the "~" of literal8 before it) opens a value only where one may begin: after
    // a space, a parenthesis or a closing quote, or right where the previous literal ended.
    // After an atom's bytes it belongs to the atom, as the parser reads it.
    std::size_t open = brace;
    if (open > 0 && body[open - 1] == '~') {
        --open;
    }
    if (open == 0 ? !afterLiteral
                  : std::string_view(" ()\"").find(body[open - 1]) == std::string_view::npos) {
        return false;
    }
    length = announced;
    return true;
}

}  // namespace

std::size_t CIMAPResponseFramer::CompleteLength(std::string_view data) {
    if (!m_failure.empty()) {
        return data.size();
    }
    while (m_lineStart < data.size()) {
        const std::size_t end = data.find('\n', m_lineStart + m_scanned);
        if (end == std::string_view::npos) {
            m_scanned = data.size() - m_lineStart;
            if (m_scanned > m_limits.maxLine) {
                return FailAt(data.size(), "a line longer than the limit");
            }
            return 0;
        }
        const std::string_view line = data.substr(m_lineStart, end + 1 - m_lineStart);
        if (line.size() > m_limits.maxLine + 1) {
            return FailAt(end + 1, "a line longer than the limit");
        }
        const bool first = m_firstLine;
        const bool text = first && CIMAPResponseParser::IsTextLine(line);
        m_firstLine = false;
        std::uint64_t literal = 0;
        if (text || !AnnouncedLiteral(line, !first, literal)) {
            return end + 1;
        }
        if (literal > m_limits.maxLiteral) {
            return FailAt(end + 1, "a literal of " + std::to_string(literal) +
                                       " bytes announced, beyond the limit");
        }
        m_lineStart = end + 1 + static_cast<std::size_t>(literal);
        m_scanned = 0;
    }
    return 0;
}

std::size_t CIMAPResponseFramer::FailAt(std::size_t length, std::string failure) {
    m_failure = std::move(failure);
    return length;
}
