/*
 * Turns a registry tree into text and back. Format walks the tree and emits a section for each
 * key, quoting names and data through AppendQuoted; Parse cuts the text into lines, and a section
 * line selects the value map that the following value lines fill. The quoted-string helpers share
 * a cursor into the line: each starts at `*pos` and on success leaves it just behind what it
 * consumed. Any failure ends the parse at once, with earlier sections already in the tree.
 */
#include "platform/RegistryText.h"

#include "platform/HexDigit.h"

namespace corvelin::registry {

namespace {

constexpr std::string_view FILE_HEADER =
    "# Corvelin registry (classes root). One [key path] section per key, then its values:\n"
    "# @ = \"default value\", \"name\" = \"value\"; escapes \\\" \\\\ \\n \\r \\t \\xHH.\n";

constexpr char HEX_DIGITS[] = "0123456789ABCDEF";

// Counting '\r' as a blank lets files with CRLF line ends parse, since lines are cut at '\n' only.
bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r';
}

std::string_view Trim(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && IsBlank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

void SkipBlanks(std::string_view line, std::size_t* pos) {
    while (*pos < line.size() && IsBlank(line[*pos])) {
        ++*pos;
    }
}

}  // namespace

// Keys without values get a section too, otherwise they would be lost on the next read.
std::string CRegistryText::Format(const CRegistryTree& tree) {
    std::string out(FILE_HEADER);
    tree.VisitKeys([&out](const std::string& path, const CRegistryTree::CValueMap& values) {
        FormatKey(path, values, &out);
    });
    return out;
}

void CRegistryText::FormatKey(const std::string& path, const CRegistryTree::CValueMap& values,
                              std::string* out) {
    out->append("\n[").append(path).append("]\n");
    for (const auto& [name, data] : values) {
        if (name.empty()) {
            out->push_back('@');
        } else {
            AppendQuoted(name, out);
        }
        out->append(" = ");
        AppendQuoted(data, out);
        out->push_back('\n');
    }
}

// The inverse of ParseQuoted: whatever is written here must be accepted there and give the same
// bytes.
void CRegistryText::AppendQuoted(std::string_view text, std::string* out) {
    out->push_back('"');
    for (const char c : text) {
        // Where char is signed, bytes from 0x80 up are negative; without the cast they would pass
        // the `< 0x20` test and be escaped.
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
            case '"':
                out->append("\\\"");
                break;
            case '\\':
                out->append("\\\\");
                break;
            case '\n':
                out->append("\\n");
                break;
            case '\r':
                out->append("\\r");
                break;
            case '\t':
                out->append("\\t");
                break;
            default:
                // Byte 0x1B becomes \x1B: the high half 1 and the low half 11 index '1' and 'B'.
                // Two digits are written even for small values, as ParseEscape requires exactly
                // two.
                if (byte < 0x20 || byte == 0x7F) {
                    out->append("\\x");
                    out->push_back(HEX_DIGITS[byte >> 4]);
                    out->push_back(HEX_DIGITS[byte & 0x0F]);
                } else {
                    out->push_back(c);
                }
        }
    }
    out->push_back('"');
}

bool CRegistryText::Parse(std::string_view text, CRegistryTree* tree, std::size_t* errorLine) {
    // The values of the current section: each value line goes straight into them, so that the
    // whole parse is linear in the text however long the section's path.
    CRegistryTree::CValueMap* section = nullptr;
    std::size_t lineNumber = 0;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        // A last line without a newline counts as a full line; after a final newline `start`
        // equals the size and no extra empty line is parsed.
        if (end == std::string_view::npos) {
            end = text.size();
        }
        ++lineNumber;
        if (!ParseLine(text.substr(start, end - start), tree, &section)) {
            if (errorLine != nullptr) {
                *errorLine = lineNumber;
            }
            return false;
        }
        start = end + 1;
    }
    return true;
}

// `*section` carries over from line to line. It stays valid while further sections are added,
// because the tree allocates each key separately. A section that appears again continues the same
// map.
bool CRegistryText::ParseLine(std::string_view line, CRegistryTree* tree,
                              CRegistryTree::CValueMap** section) {
    const std::string_view trimmed = Trim(line);
    if (trimmed.empty() || trimmed.front() == '#' || trimmed.front() == ';') {
        return true;
    }
    if (trimmed.front() == '[') {
        // The shortest section is "[a]". Only the outer brackets are removed, so a key name may
        // itself contain ']': "[a]b]" names the key "a]b".
        if (trimmed.size() < 3 || trimmed.back() != ']') {
            return false;
        }
        *section = tree->Values(trimmed.substr(1, trimmed.size() - 2));
        return *section != nullptr;
    }
    // A value before the first section would have no key to belong to.
    return *section != nullptr && ParseValueLine(trimmed, *section);
}

// Expects a trimmed, non-empty line. For `"a" = "b"` the cursor goes from 0 to 3 behind the name,
// to 4 at '=', to 6 at the data and ends at 9, the line's size.
bool CRegistryText::ParseValueLine(std::string_view line, CRegistryTree::CValueMap* values) {
    std::size_t pos = 0;
    std::string name;
    if (line.front() == '@') {
        pos = 1;
    } else if (!ParseQuoted(line, &pos, &name) || name.empty()) {
        // An empty quoted name would be a second spelling of the default value.
        return false;
    }
    SkipBlanks(line, &pos);
    if (pos >= line.size() || line[pos] != '=') {
        return false;
    }
    ++pos;
    SkipBlanks(line, &pos);
    std::string data;
    if (!ParseQuoted(line, &pos, &data)) {
        return false;
    }
    SkipBlanks(line, &pos);
    // Trailing text, or a value given twice: the file was not written by us.
    return pos == line.size() && values->emplace(std::move(name), std::move(data)).second;
}

// Appends the decoded text to `out` and moves `*pos` past the closing quote. On failure `out` may
// hold a partial string.
bool CRegistryText::ParseQuoted(std::string_view line, std::size_t* pos, std::string* out) {
    if (*pos >= line.size() || line[*pos] != '"') {
        return false;
    }
    ++*pos;
    while (*pos < line.size()) {
        const char c = line[*pos];
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"') {
            ++*pos;
            return true;
        }
        if (byte < 0x20 || byte == 0x7F) {
            return false;  // raw control bytes are never written, so this is damage
        }
        if (c == '\\') {
            if (!ParseEscape(line, pos, out)) {
                return false;
            }
            continue;
        }
        out->push_back(c);
        ++*pos;
    }
    return false;  // unterminated
}

// Entered with `*pos` on the backslash; `at` is the character after it. An escape not listed here
// is refused, not copied through.
bool CRegistryText::ParseEscape(std::string_view line, std::size_t* pos, std::string* out) {
    const std::size_t at = *pos + 1;
    if (at >= line.size()) {
        return false;
    }
    switch (line[at]) {
        case '"':
            out->push_back('"');
            break;
        case '\\':
            out->push_back('\\');
            break;
        case 'n':
            out->push_back('\n');
            break;
        case 'r':
            out->push_back('\r');
            break;
        case 't':
            out->push_back('\t');
            break;
        case 'x': {
            // Both digits must lie inside the line before either is read. For \x1B, high is 1 and
            // low is 11, giving 1 * 16 + 11 = 27. Any byte value may be spelled this way,
            // including ones Format writes plainly.
            const int high = at + 2 < line.size() ? HexDigitValue(line[at + 1]) : -1;
            const int low = high >= 0 ? HexDigitValue(line[at + 2]) : -1;
            if (low < 0) {
                return false;
            }
            out->push_back(static_cast<char>(high * 16 + low));
            *pos = at + 3;
            return true;
        }
        default:
            return false;
    }
    *pos = at + 1;
    return true;
}

}  // namespace corvelin::registry
