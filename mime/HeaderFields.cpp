#include "mime/HeaderFields.h"

#include <algorithm>
#include <array>

#include "encoding/AsciiCase.h"
#include "encoding/EncodedWordDecoder.h"
#include "mime/LineEnds.h"

namespace corvelin {

namespace {

constexpr std::string_view FIELD_WHITE_SPACE = " \t\r\n\v\f";

bool IsFoldWhiteSpace(char c) {
    return c == ' ' || c == '\t';
}

// Where the field whose value starts at from ends: at the first line end that no space or TAB
// follows (RFC 5322 §2.2.3), or at the end of the block.
std::size_t FieldEnd(std::string_view block, std::size_t from) {
    for (std::size_t lf = block.find('\n', from); lf != std::string_view::npos;
         lf = block.find('\n', lf + 1)) {
        if (lf + 1 < block.size() && IsFoldWhiteSpace(block[lf + 1])) {
            continue;
        }
        return lf + 1 - LineEndBefore(block, lf + 1);
    }
    return block.size();
}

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

// True for the last line of a text that the end of the text cuts short inside a field name.
bool IsCutName(std::string_view line) {
    return !line.empty() && std::all_of(line.begin(), line.end(), IsNameCharacter);
}

}  // namespace

bool IsHeaderLine(std::string_view text, std::size_t pos) {
    const char* p = text.data() + pos;
    const char* const end = text.data() + text.size();
    if (p == end || IsFoldWhiteSpace(*p)) {
        return p != end;
    }
    const char* const name = p;
    while (p != end && IsNameCharacter(*p)) {
        ++p;
    }
    if (p == name) {
        return false;
    }
    while (p != end && IsFoldWhiteSpace(*p)) {
        ++p;
    }
    return p != end && *p == ':';
}

// Each line is looked at once, up to its colon at most, so the search is linear.
void FindHeaderEnd(std::string_view text, bool message, std::size_t& headerEnd,
                   std::size_t& bodyStart) {
    std::size_t line = 0;
    if (message && text.starts_with("From ")) {
        line = text.find('\n');
        line = line == std::string_view::npos ? text.size() : line + 1;
    }
    // A part's first line that begins with a space continues nothing: it is content.
    if (!message && !text.empty() && IsFoldWhiteSpace(text[0])) {
        headerEnd = 0;
        bodyStart = 0;
        return;
    }
    for (; line < text.size();) {
        if (const std::size_t blank = LineEndAt(text, line); blank > 0) {
            headerEnd = line - LineEndBefore(text, line);
            bodyStart = line + blank;
            return;
        }
        if (!IsHeaderLine(text, line) && !(message && IsCutName(text.substr(line)))) {
            headerEnd = line - LineEndBefore(text, line);
            bodyStart = line;
            return;
        }
        const std::size_t lf = text.find('\n', line);
        line = lf == std::string_view::npos ? text.size() : lf + 1;
    }
    headerEnd = text.size();
    bodyStart = text.size();
}

std::string_view GetHeaderPart(std::string_view text) {
    std::size_t headerEnd = 0;
    std::size_t bodyStart = 0;
    FindHeaderEnd(text, true, headerEnd, bodyStart);
    return text.substr(0, headerEnd);
}

namespace {

// True when the line that begins at line is the field called name: value and pos as for
// NextHeaderField.
bool FieldAt(std::string_view block, std::size_t line, std::string_view name, std::size_t& pos,
             std::string_view& value) {
    const std::size_t colon = line + name.size();
    if (colon >= block.size() || block[colon] != ':' ||
        !EqualsIgnoringCase(block.substr(line, name.size()), name)) {
        return false;
    }
    const std::size_t end = FieldEnd(block, colon + 1);
    value = block.substr(colon + 1, end - colon - 1);
    pos = end + LineEndAt(block, end);
    return true;
}

std::size_t NextLine(std::string_view text, std::size_t line) {
    const std::size_t lf = text.find('\n', line);
    return lf == std::string_view::npos ? text.size() : lf + 1;
}

// NextHeaderField over the header block of a whole message text (FindHeaderEnd), found in the
// same walk over its lines rather than in one walk for the block and another for the field. A
// last line cut short inside a name holds no colon, so it matches no name either way.
bool NextMessageField(std::string_view text, std::string_view name, std::size_t& pos,
                      std::string_view& value) {
    std::size_t line = pos == 0 && text.starts_with("From ") ? NextLine(text, 0) : pos;
    for (; line < text.size(); line = NextLine(text, line)) {
        if (LineEndAt(text, line) > 0 || !IsHeaderLine(text, line)) {
            return false;
        }
        if (FieldAt(text, line, name, pos, value)) {
            return true;
        }
    }
    return false;
}

}  // namespace

bool NextHeaderField(std::string_view block, std::string_view name, std::size_t& pos,
                     std::string_view& value) {
    for (std::size_t line = pos; line < block.size(); line = NextLine(block, line)) {
        if (FieldAt(block, line, name, pos, value)) {
            return true;
        }
    }
    return false;
}

std::string UnfoldFieldValue(std::string_view value) {
    std::string text;
    text.reserve(value.size());
    for (std::size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        if (c == '\n' || (c == '\r' && i + 1 < value.size() && value[i + 1] == '\n')) {
            continue;
        }
        text.push_back(c == '\t' ? ' ' : c);
    }
    const std::size_t first = text.find_first_not_of(FIELD_WHITE_SPACE);
    if (first == std::string::npos) {
        return {};
    }
    const std::size_t last = text.find_last_not_of(FIELD_WHITE_SPACE);
    return text.substr(first, last - first + 1);
}

std::string GetRawHeaderField(std::string_view text, std::string_view name, int occurrence) {
    std::size_t pos = 0;
    std::string_view value;
    for (int seen = 0; seen <= occurrence; ++seen) {
        if (!NextMessageField(text, name, pos, value)) {
            return {};
        }
    }
    return occurrence < 0 ? std::string() : UnfoldFieldValue(value);
}

std::string GetHeaderField(std::string_view text, std::string_view name, int occurrence) {
    std::string value = GetRawHeaderField(text, name, occurrence);
    DecodeEncodedWords(value);
    return value;
}

std::string GetHeaderFieldAsUtf8(std::string_view text, std::string_view name,
                                 std::string_view rawCharset) {
    std::string value = GetRawHeaderField(text, name);
    DecodeEncodedWords(value, true, rawCharset);
    return value;
}

bool HasHeaderField(std::string_view text, std::string_view name) {
    std::size_t pos = 0;
    std::string_view value;
    return NextMessageField(text, name, pos, value);
}

}  // namespace corvelin
