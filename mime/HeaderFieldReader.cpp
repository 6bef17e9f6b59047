#include "mime/HeaderFieldReader.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "encoding/AsciiCharacters.h"
#include "mime/LineEnds.h"

namespace corvelin {

namespace {

// The characters of a field name: printable US-ASCII other than ":" (RFC 5322 §3.6.8). A table,
// since every line of every header is run through it.
constexpr std::array<bool, 256> NAME_CHARACTERS = [] {
    std::array<bool, 256> table{};
    for (int c = '!'; c < 127; ++c) {
        table[static_cast<std::size_t>(c)] = c != ':';
    }
    return table;
}();

bool IsNameCharacter(char c) {
    return NAME_CHARACTERS[static_cast<unsigned char>(c)];
}

// The colon of the field line that begins at pos: a name of name characters, spaces or TABs
// (the obsolete form), then ":". npos when the line is no field line.
std::size_t FieldColon(std::string_view text, std::size_t pos) {
    std::size_t at = pos;
    while (at < text.size() && IsNameCharacter(text[at])) {
        ++at;
    }
    if (at == pos) {
        return std::string_view::npos;
    }
    while (at < text.size() && IsSpaceOrTab(text[at])) {
        ++at;
    }
    return at < text.size() && text[at] == ':' ? at : std::string_view::npos;
}

// True for the last line of a text that the end of the text cuts short inside a field name.
bool IsCutName(std::string_view line) {
    return !line.empty() && std::all_of(line.begin(), line.end(), IsNameCharacter);
}

// The start of the line after the one that holds from.
std::size_t NextLine(std::string_view text, std::size_t from) {
    const void* lf =
        from < text.size() ? std::memchr(text.data() + from, '\n', text.size() - from) : nullptr;
    return lf == nullptr ? text.size()
                         : static_cast<std::size_t>(static_cast<const char*>(lf) - text.data()) + 1;
}

}  // namespace

CHeaderFieldReader::CHeaderFieldReader(std::string_view text, bool message)
    : m_text(text), m_message(message) {
    if (message && text.starts_with("From ")) {
        m_line = NextLine(text, 0);
    }
    // A part's first line that begins with a space continues nothing: it is content.
    if (!message && !text.empty() && IsSpaceOrTab(text[0])) {
        m_ended = true;
    }
}

// Each line is looked at once, up to its colon, and then skipped to its line end, so the walk
// is linear in the size of the block. Field lines, nearly every line of a header, are settled
// first; only another line can end the block.
bool CHeaderFieldReader::Next(HeaderField& field) {
    while (!m_ended) {
        const std::size_t line = m_line;
        std::size_t colon = NONE;
        if (line < m_text.size()) {
            if (IsSpaceOrTab(m_text[line])) {
                m_line = NextLine(m_text, line);
                continue;
            }
            colon = FieldColon(m_text, line);
        }
        const bool ends = colon == NONE && EndsBlock(line);
        const bool closed = TakeOpenField(line, field);
        if (!ends) {
            m_fieldStart = colon == NONE ? NONE : line;
            m_colon = colon;
            m_line = NextLine(m_text, colon == NONE ? line : colon + 1);
        }
        if (closed) {
            return true;
        }
    }
    return false;
}

// True (and the block's end and the body's start known) when the line that begins at line, which
// is no field line, ends the block: the end of the text, a blank line, or any other line but a
// message's last line cut short inside a name.
bool CHeaderFieldReader::EndsBlock(std::size_t line) {
    if (line >= m_text.size()) {
        m_headerEnd = m_text.size();
        m_bodyStart = m_text.size();
    } else if (m_message && IsCutName(m_text.substr(line))) {
        return false;
    } else {
        m_headerEnd = line - LineEndBefore(m_text, line);
        m_bodyStart = line + LineEndAt(m_text, line);
    }
    m_ended = true;
    return true;
}

// Closes the field being read, if any, before the line that begins at line (RFC 5322 §2.2.3: a
// line end that no space or TAB follows ends it).
bool CHeaderFieldReader::TakeOpenField(std::size_t line, HeaderField& field) {
    if (m_fieldStart == NONE) {
        return false;
    }
    // Every field line ends in a line end or the end of the text, so line is past the colon;
    // the views are made without substr's checks, on every field of every header.
    const char* const data = m_text.data();
    std::size_t end = line;
    if (end > m_colon + 1 && data[end - 1] == '\n') {
        end -= end - 1 > m_colon + 1 && data[end - 2] == '\r' ? 2 : 1;
    }
    field.name = std::string_view(data + m_fieldStart, m_colon - m_fieldStart);
    field.value = std::string_view(data + m_colon + 1, end - m_colon - 1);
    m_fieldStart = NONE;
    return true;
}

}  // namespace corvelin
