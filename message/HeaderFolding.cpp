#include "message/HeaderFolding.h"

#include <algorithm>
#include <vector>

#include "encoding/AsciiCase.h"
#include "encoding/Charset.h"
#include "encoding/HeaderWord.h"
#include "encoding/QuotedPrintable.h"
#include "platform/CodePage.h"

namespace corvelin {

namespace {

// A place to fold: the next line begins with line[at], after an added space when addSpace.
struct Fold {
    std::size_t at = 0;
    bool addSpace = false;
};

bool IsWhiteSpace(char c) {
    return c == ' ' || c == '\t';
}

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
    if (!line.empty() && !IsWhiteSpace(line[0])) {
        const std::size_t colon = line.find(':');
        i = colon == std::string_view::npos ? 0 : colon + 1;
    }
    // A fold before the value's first character would only move it, leaving a line with none.
    while (i < line.size() && IsWhiteSpace(line[i])) {
        ++i;
    }
    CSeparatorScan scan;
    for (; i < line.size(); ++i) {
        const bool separator = syntax == FieldSyntax::AddressList && scan.IsSeparator(line[i]);
        if (IsWhiteSpace(line[i]) && i > 0 && !IsWhiteSpace(line[i - 1])) {
            std::size_t end = i;
            while (end < line.size() && IsWhiteSpace(line[end])) {
                ++end;
            }
            if (end < line.size()) {
                folds.push_back(Fold{i, false});
            }
        } else if (separator && i + 1 < line.size() && !IsWhiteSpace(line[i + 1])) {
            folds.push_back(Fold{i + 1, true});
        }
    }
    return folds;
}

// Appends line, folded when it is longer than MAX_HEADER_LINE: each output line takes as many
// places as keep it within FOLDED_HEADER_LINE, or else the first place after its start.
void FoldLine(std::string& out, std::string_view line, FieldSyntax syntax) {
    if (line.size() <= MAX_HEADER_LINE) {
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
void FoldLines(std::string& out, std::string_view text, SyntaxOf syntaxOf) {
    FieldSyntax syntax = FieldSyntax::Unknown;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = start;
        while (end < text.size() && !IsLineBreak(text[end])) {
            ++end;
        }
        const std::string_view line = text.substr(start, end - start);
        syntax = syntaxOf(line, syntax);
        FoldLine(out, line, syntax);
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
    if (!line.empty() && IsWhiteSpace(line[0])) {
        return previous;
    }
    std::string_view name = line.substr(0, line.find(':'));
    while (!name.empty() && IsWhiteSpace(name.back())) {
        name.remove_suffix(1);
    }
    for (std::string_view field : ADDRESS_FIELDS) {
        if (EqualsIgnoringCase(name, field)) {
            return FieldSyntax::AddressList;
        }
    }
    return FieldSyntax::Unknown;
}

// RFC 2047 §4.2, strictly: a word must hold neither white space nor a line break.
bool StandsForItself(unsigned char b) {
    return b > 32 && b < 127 && b != '=' && b != '?' && b != '_';
}

std::size_t EncodedLength(std::string_view bytes) {
    std::size_t length = 0;
    for (char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        length += StandsForItself(b) || b == ' ' ? 1 : 3;
    }
    return length;
}

void AppendEncoded(std::string& out, std::string_view bytes) {
    for (char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if (StandsForItself(b)) {
            out.push_back(c);
        } else if (b == ' ') {
            out.push_back('_');
        } else {
            out.push_back('=');
            out.push_back(HexDigit(b >> 4));
            out.push_back(HexDigit(b & 15u));
        }
    }
}

// The bytes of the character that begins at text[i]. RFC 2047 §5 keeps a character in one word;
// in UTF-8 that is a lead byte and the continuation bytes after it (four bytes at most), and in
// the single-byte charsets every byte.
std::size_t CharacterLength(std::string_view text, std::size_t i, bool utf8) {
    std::size_t end = i + 1;
    if (utf8 && static_cast<unsigned char>(text[i]) >= 0xC0) {
        while (end < text.size() && end - i < 4 &&
               (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) {
            ++end;
        }
    }
    return end;
}

// Where the word that begins at value[i] ends: as many whole characters as encode within
// budget characters, and i when not even the first one does.
std::size_t WordEnd(std::string_view value, std::size_t i, std::size_t budget, bool utf8) {
    std::size_t end = i;
    std::size_t used = 0;
    while (end < value.size()) {
        const std::size_t next = CharacterLength(value, end, utf8);
        const std::size_t length = EncodedLength(value.substr(end, next - end));
        if (used + length > budget) {
            break;
        }
        used += length;
        end = next;
    }
    return end;
}

// "name:" followed by the value as encoded words, each after a space and as long as its line
// leaves room for; a word that no room is left for on its line starts the next one.
void AppendEncodedWords(std::string& out, std::string_view name, std::string_view value,
                        std::string_view charset) {
    // The charset's own line breaks are folded, as in the single word of the short form.
    const std::string open = "=?" + FoldLineBreaks(charset) + "?q?";
    const bool utf8 = CharsetToCodePage(charset) == CP_UTF8 || EqualsIgnoringCase(charset, "utf8");
    out.append(name).append(":");
    std::size_t column = name.size() + 1;
    for (std::size_t i = 0; i < value.size();) {
        const std::size_t room = std::min(
            MAX_ENCODED_WORD, FOLDED_HEADER_LINE - std::min(FOLDED_HEADER_LINE, column + 1));
        const std::size_t overhead = open.size() + 2;
        std::size_t end = WordEnd(value, i, room > overhead ? room - overhead : 0, utf8);
        if (end == i && column > 0) {
            out.append("\r\n");
            column = 0;
            continue;
        }
        if (end == i) {
            // Not even a fresh line holds one character's word (the charset name is that long):
            // the word goes out longer than the rules want rather than not at all.
            end = CharacterLength(value, i, utf8);
        }
        const std::size_t before = out.size();
        out.append(" ").append(open);
        AppendEncoded(out, value.substr(i, end - i));
        out.append("?=");
        column += out.size() - before;
        i = end;
    }
    out.append("\r\n");
}

bool HasEightBitBytes(std::string_view text) {
    return std::any_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) >= 128; });
}

// "name: " and the value, its line breaks folded: the field as the writer has always written it.
std::string PlainField(std::string_view name, std::string_view value) {
    std::string text;
    text.append(name).append(": ").append(FoldLineBreaks(value));
    return text;
}

// text with its lines that are too long folded by syntax.
std::string FoldedField(std::string text, FieldSyntax syntax) {
    if (LongestLine(text) <= MAX_HEADER_LINE) {
        return text;
    }
    std::string folded;
    folded.reserve(text.size() + text.size() / 32);
    FoldLines(folded, text, [syntax](std::string_view, FieldSyntax) { return syntax; });
    return folded;
}

}  // namespace

void AppendHeaderField(std::string& header, std::string_view name, std::string_view value,
                       FieldSyntax syntax) {
    header.append(FoldedField(PlainField(name, value), syntax)).append("\r\n");
}

// An encoded value has no white space to fold at, so a field too long as one word becomes many;
// so does unstructured text that folding leaves too long, which encoded words can always split.
void AppendEncodedHeaderField(std::string& header, std::string_view name, std::string_view value,
                              FieldSyntax syntax, std::string_view charset) {
    const bool eightBit = HasEightBitBytes(value);
    // Encoding never shortens a line: a value with a line too long already needs no trial.
    if (!eightBit || LongestLine(value) <= MAX_HEADER_LINE) {
        const std::string text = eightBit ? PlainField(name, EncodeHeaderWordQ(value, charset))
                                          : FoldedField(PlainField(name, value), syntax);
        const bool splittable = eightBit || syntax == FieldSyntax::Unstructured;
        if (!splittable || LongestLine(text) <= MAX_HEADER_LINE) {
            header.append(text).append("\r\n");
            return;
        }
    }
    AppendEncodedWords(header, name, value, charset);
}

void AppendHeaderLines(std::string& header, std::string_view lines) {
    if (LongestLine(lines) <= MAX_HEADER_LINE) {
        header.append(lines);
    } else {
        FoldLines(header, lines, SyntaxOfNamedField);
    }
    header.append("\r\n");
}

}  // namespace corvelin
