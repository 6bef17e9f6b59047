#include "message/HeaderFolding.h"

#include <algorithm>
#include <vector>

#include "encoding/AsciiCase.h"
#include "encoding/AsciiCharacters.h"
#include "encoding/HeaderWord.h"

namespace corvelin {

namespace {

// A place to fold: the next line begins with line[at], after an added space when addSpace.
struct Fold {
    std::size_t at = 0;
    bool addSpace = false;
};

bool IsLineBreak(char c) {
    return c == '\r' || c == '\n';
}

// The longest run of text between line breaks.
std::size_t LongestLine(std::string_view text) {
    std::size_t longest = 0;
    std::size_t run = 0;
    for (char c : text) {
        run = IsLineBreak(c) ? 0 : run + 1;
        longest = std::max(longest, run);
    }
    return longest;
}

// Follows an address list character by character and tells which "," and ";" separate its
// items: those outside quoted strings (RFC 5322 §3.2.4), comments (§3.2.2, nested) and angle
// brackets, where a backslash takes the next character as it is.
class CSeparatorScan {
public:
    bool IsSeparator(char c) {
        if (m_escaped) {
            m_escaped = false;
        } else if ((m_quoted || m_comments > 0) && c == '\\') {
            m_escaped = true;
        } else if (m_quoted) {
            m_quoted = c != '"';
        } else if (c == '(') {
            ++m_comments;
        } else if (m_comments > 0) {
            m_comments -= c == ')' ? 1 : 0;
        } else if (c == '"') {
            m_quoted = true;
        } else if (c == '<' || c == '>') {
            m_angle = c == '<';
        } else {
            return !m_angle && (c == ',' || c == ';');
        }
        return false;
    }

private:
    bool m_escaped = false;
    bool m_quoted = false;
    bool m_angle = false;
    int m_comments = 0;
};

// The places where line (one line, without line breaks) may be folded, in order. A fold goes
// before the first character of a run of white space (RFC 5322 §2.2.3), never inside the field
// name or before the value's first character, and never before a run that ends the line, which
// would leave a line of white space alone.
std::vector<Fold> FindFolds(std::string_view line, FieldSyntax syntax) {
    std::vector<Fold> folds;
    std::size_t i = 0;
    if (!line.empty() && !IsSpaceOrTab(line[0])) {
        const std::size_t colon = line.find(':');
        i = colon == std::string_view::npos ? 0 : colon + 1;
    }
    // A fold before the value's first character would only move it, leaving a line with none.
    while (i < line.size() && IsSpaceOrTab(line[i])) {
        ++i;
    }
    CSeparatorScan scan;
    for (; i < line.size(); ++i) {
        const bool separator = syntax == FieldSyntax::AddressList && scan.IsSeparator(line[i]);
        if (IsSpaceOrTab(line[i]) && i > 0 && !IsSpaceOrTab(line[i - 1])) {
            std::size_t end = i;
            while (end < line.size() && IsSpaceOrTab(line[end])) {
                ++end;
            }
            if (end < line.size()) {
                folds.push_back(Fold{i, false});
            }
        } else if (separator && i + 1 < line.size() && !IsSpaceOrTab(line[i + 1])) {
            folds.push_back(Fold{i + 1, true});
        }
    }
    return folds;
}

// Appends line, folded when it is longer than threshold: each output line takes as many places
// as keep it within FOLDED_HEADER_LINE, or else the first place after its start.
void FoldLine(std::string& out, std::string_view line, FieldSyntax syntax, std::size_t threshold) {
    if (line.size() <= threshold) {
        out.append(line);
        return;
    }
    const std::vector<Fold> folds = FindFolds(line, syntax);
    std::size_t start = 0;
    std::size_t spaced = 0;  // 1 when the current output line begins with an added space
    const auto width = [&](std::size_t end) { return end - start + spaced; };
    for (std::size_t next = 0; next < folds.size() && width(line.size()) > FOLDED_HEADER_LINE;) {
        std::size_t chosen = next;
        while (chosen + 1 < folds.size() && width(folds[chosen + 1].at) <= FOLDED_HEADER_LINE) {
            ++chosen;
        }
        out.append(line.substr(start, folds[chosen].at - start)).append("\r\n");
        if (folds[chosen].addSpace) {
            out.push_back(' ');
        }
        start = folds[chosen].at;
        spaced = folds[chosen].addSpace ? 1 : 0;
        next = chosen + 1;
    }
    out.append(line.substr(start));
}

// Appends text with each of its lines folded (FoldLine); the line breaks between them are kept
// as they are. The syntax of a line comes from syntaxOf(line, syntax of the line before).
template <typename SyntaxOf>
void FoldLines(std::string& out, std::string_view text, SyntaxOf syntaxOf, std::size_t threshold) {
    FieldSyntax syntax = FieldSyntax::Unknown;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = start;
        while (end < text.size() && !IsLineBreak(text[end])) {
            ++end;
        }
        const std::string_view line = text.substr(start, end - start);
        syntax = syntaxOf(line, syntax);
        FoldLine(out, line, syntax, threshold);
        std::size_t next = end;
        if (next < text.size() && text[next] == '\r') {
            ++next;
        }
        if (next < text.size() && text[next] == '\n') {
            ++next;
        }
        out.append(text.substr(end, next - end));
        start = next == end ? text.size() + 1 : next;
    }
}

// The address fields of RFC 5322 §3.6.2, §3.6.3 and §3.6.6 and of RFC 8098 §2.1.
FieldSyntax SyntaxOfNamedField(std::string_view line, FieldSyntax previous) {
    static constexpr std::string_view ADDRESS_FIELDS[] = {
        "From",      "Sender",    "Reply-To",    "To",
        "Cc",        "Bcc",       "Resent-From", "Resent-Sender",
        "Resent-To", "Resent-Cc", "Resent-Bcc",  "Disposition-Notification-To"};
    if (!line.empty() && IsSpaceOrTab(line[0])) {
        return previous;
    }
    std::string_view name = line.substr(0, line.find(':'));
    while (!name.empty() && IsSpaceOrTab(name.back())) {
        name.remove_suffix(1);
    }
    for (std::string_view field : ADDRESS_FIELDS) {
        if (EqualsIgnoringCase(name, field)) {
            return FieldSyntax::AddressList;
        }
    }
    return FieldSyntax::Unknown;
}

// "name: " and the value, its line breaks folded: the field as the writer has always written it.
std::string PlainField(std::string_view name, std::string_view value) {
    std::string text;
    text.append(name).append(": ").append(FoldLineBreaks(value));
    return text;
}

// text with its lines longer than FOLDED_HEADER_LINE folded by syntax, where it allows.
std::string FoldedField(std::string text, FieldSyntax syntax) {
    if (LongestLine(text) <= FOLDED_HEADER_LINE) {
        return text;
    }
    std::string folded;
    folded.reserve(text.size() + text.size() / 32);
    FoldLines(
        folded, text, [syntax](std::string_view, FieldSyntax) { return syntax; },
        FOLDED_HEADER_LINE);
    return folded;
}

// The longest word that fits on the field's first line after "name: ".
std::size_t FirstWordRoom(std::string_view name) {
    const std::size_t used = name.size() + 2;
    return std::min(MAX_ENCODED_WORD, used < FOLDED_HEADER_LINE ? FOLDED_HEADER_LINE - used : 0);
}

// A display name without the double quotes around it and the backslashes that escape inside
// them (RFC 5322 §3.2.4): in an encoded word the quotes would be part of the name.
std::string UnquotedName(std::string_view name) {
    if (name.size() < 2 || name.front() != '"' || name.back() != '"') {
        return std::string(name);
    }
    std::string inner;
    inner.reserve(name.size());
    for (std::size_t i = 1; i + 1 < name.size(); ++i) {
        if (name[i] == '\\' && i + 2 < name.size()) {
            ++i;
        }
        inner.push_back(name[i]);
    }
    return inner;
}

}  // namespace

void AppendHeaderField(std::string& header, std::string_view name, std::string_view value,
                       FieldSyntax syntax) {
    header.append(FoldedField(PlainField(name, value), syntax)).append("\r\n");
}

// Encoded words hold no white space, so they are written one after another with a space between
// them, and the folding puts each on a line of its own where two do not fit on one.
void AppendEncodedHeaderField(std::string& header, std::string_view name, std::string_view value,
                              FieldSyntax syntax, std::string_view charset) {
    if (!HasEightBitBytes(value)) {
        std::string text = FoldedField(PlainField(name, value), syntax);
        // Only a run of text longer than any line, which folding cannot break, is left for
        // encoded words to split; a line up to 998 characters is allowed (RFC 5322 §2.1.1).
        if (syntax != FieldSyntax::Unstructured || LongestLine(text) <= MAX_HEADER_LINE) {
            header.append(text).append("\r\n");
            return;
        }
    }
    const std::size_t first = FirstWordRoom(name);
    std::string text(name);
    text.append(": ").append(
        EncodeHeaderWords(value, charset, WordContext::Text, first, MAX_ENCODED_WORD));
    header.append(FoldedField(std::move(text), FieldSyntax::Unstructured)).append("\r\n");
}

void AppendAddressField(std::string& header, std::string_view name,
                        const std::vector<CMailAddress>& addresses, std::string_view charset) {
    std::string value;
    for (const CMailAddress& address : addresses) {
        if (!value.empty()) {
            value.push_back(',');
        }
        if (!HasEightBitBytes(address.m_name)) {
            value.append(address.Format());
            continue;
        }
        // Only the display name is encoded (RFC 2047 §5(3)): an address inside an encoded word
        // is no address to any reader. The address itself stays as it is (RFC 6532 §3.2).
        const std::size_t first = value.empty() ? FirstWordRoom(name) : MAX_ENCODED_WORD;
        value.append(EncodeHeaderWords(UnquotedName(address.m_name), charset, WordContext::Phrase,
                                       first, MAX_ENCODED_WORD));
        value.append(" <").append(address.m_address).append(">");
    }
    AppendHeaderField(header, name, value, FieldSyntax::AddressList);
}

void AppendHeaderLines(std::string& header, std::string_view lines) {
    if (LongestLine(lines) <= MAX_HEADER_LINE) {
        header.append(lines);
    } else {
        FoldLines(header, lines, SyntaxOfNamedField, MAX_HEADER_LINE);
    }
    header.append("\r\n");
}

}  // namespace corvelin
