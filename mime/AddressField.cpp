#include "mime/AddressField.h"

#include <algorithm>
#include <cstddef>

#include "encoding/AsciiCharacters.h"
#include "encoding/EncodedWordDecoder.h"

namespace corvelin {

namespace {

constexpr std::size_t NONE = std::string_view::npos;
constexpr std::string_view NAME_SPECIALS = "()<>[]:;@\\,\"";

// Skips the comment that opens at pos, nested ones included (RFC 5322 §3.2.2); returns the
// position after it, or the end of the value when it never closes.
std::size_t SkipComment(std::string_view value, std::size_t pos) {
    int depth = 0;
    for (; pos < value.size(); ++pos) {
        if (value[pos] == '\\') {
            ++pos;
        } else if (value[pos] == '(') {
            ++depth;
        } else if (value[pos] == ')' && --depth == 0) {
            return pos + 1;
        }
    }
    return value.size();
}

// Reads the quoted string that opens at pos into text, unescaped; returns the position after
// it, or the end of the value when it never closes.
std::size_t ReadQuoted(std::string_view value, std::size_t pos, std::string& text) {
    for (++pos; pos < value.size(); ++pos) {
        if (value[pos] == '"') {
            return pos + 1;
        }
        if (value[pos] == '\\' && pos + 1 < value.size()) {
            ++pos;
        }
        text.push_back(value[pos]);
    }
    return pos;
}

// A decoded name that words alone cannot carry: a special, a control character (line ends
// included), or white space that reading would fold away (at an end, or two together).
bool NeedsQuotes(std::string_view name) {
    const auto control = [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == '\x7f'; };
    return name.find_first_of(NAME_SPECIALS) != NONE ||
           std::any_of(name.begin(), name.end(), control) ||
           (!name.empty() && (name.front() == ' ' || name.back() == ' ')) ||
           name.find("  ") != NONE;
}

// The mailbox being read: the words before an angle address (or the addr-spec itself).
class CMailboxReader {
public:
    // A word of the name; written is the word as the value has it, which an addr-spec keeps (a
    // quoted local part with its quotes and escapes: "john doe"@x, "a\\"b"@x).
    void AddWord(std::string_view word, std::string_view written, bool quoted) {
        if (!m_phrase.empty() && (m_spaceBefore || m_commentBefore)) {
            m_phrase.push_back(' ');
        }
        if (!m_spec.empty() && m_spaceBefore) {
            m_spec.push_back(' ');
        }
        m_phrase.append(word);
        m_spec.append(written);
        m_quoted = m_quoted || quoted;
        m_atSign = m_atSign || (!quoted && word.find('@') != NONE);
        m_spaceBefore = m_commentBefore = false;
    }
    // White space between words; a comment separates the words of a name but stands inside an
    // addr-spec without making a space in it.
    void AddSpace() { m_spaceBefore = true; }
    void AddComment() { m_commentBefore = true; }
    void SetAngleAddress(std::string_view address) {
        m_address = address;
        m_angle = true;
    }
    // A group's name is a phrase, which holds no "@" outside quotes; a ":" after an address
    // is a character of it.
    bool CanNameGroup() const { return !m_angle && !m_atSign; }
    // The words so far, the name of a group that a ":" opens.
    void Clear() { *this = CMailboxReader(); }

    void Finish(std::vector<FieldMailbox>& out, bool toUtf8, std::string_view rawCharset) {
        FieldMailbox mailbox;
        if (m_angle) {
            mailbox.address = m_address;
            mailbox.name = m_phrase;
            DecodeEncodedWords(mailbox.name, toUtf8, rawCharset);
            mailbox.needsQuotes = m_quoted || NeedsQuotes(mailbox.name);
        } else {
            mailbox.address = m_spec;
        }
        if (!mailbox.address.empty()) {
            out.push_back(std::move(mailbox));
        }
        Clear();
    }

private:
    std::string m_phrase;
    std::string m_spec;
    std::string m_address;
    bool m_quoted = false;
    bool m_atSign = false;
    bool m_angle = false;
    bool m_spaceBefore = false;
    bool m_commentBefore = false;
};

// The address inside angle brackets, its obsolete route and the white space between its items
// left out; white space inside a quoted local part belongs to it ("john doe"@x).
std::string AngleAddress(std::string_view inner) {
    if (!inner.empty() && inner.front() == '@') {
        const std::size_t colon = inner.find(':');
        inner = colon == NONE ? std::string_view() : inner.substr(colon + 1);
    }
    std::string address;
    bool quoted = false;
    for (std::size_t i = 0; i < inner.size(); ++i) {
        const char c = inner[i];
        if (quoted && c == '\\' && i + 1 < inner.size()) {
            address.push_back(c);
            address.push_back(inner[++i]);
            continue;
        }
        quoted = quoted != (c == '"');
        if (quoted || !IsSpaceOrTab(c)) {
            address.push_back(c);
        }
    }
    return address;
}

// The end of the atom that starts at pos: the next white space or special that separates
// the items of an address field. "." and "@" stay inside, so an addr-spec is one word.
std::size_t AtomEnd(std::string_view value, std::size_t pos) {
    while (pos < value.size() && !IsSpaceOrTab(value[pos]) &&
           std::string_view("(<>:;,\"").find(value[pos]) == NONE) {
        ++pos;
    }
    return pos;
}

}  // namespace

std::vector<FieldMailbox> ReadAddressList(std::string_view value, bool toUtf8,
                                          std::string_view rawCharset) {
    std::vector<FieldMailbox> out;
    CMailboxReader mailbox;
    bool inGroup = false;
    std::size_t pos = 0;
    while (pos < value.size()) {
        const char c = value[pos];
        if (IsSpaceOrTab(c)) {
            mailbox.AddSpace();
            ++pos;
        } else if (c == '(') {
            mailbox.AddComment();
            pos = SkipComment(value, pos);
        } else if (c == '"') {
            std::string text;
            const std::size_t start = pos;
            pos = ReadQuoted(value, pos, text);
            mailbox.AddWord(text, value.substr(start, pos - start), true);
        } else if (c == '<') {
            const std::size_t close = value.find('>', pos + 1);
            const std::size_t end = close == NONE ? value.size() : close;
            mailbox.SetAngleAddress(AngleAddress(value.substr(pos + 1, end - pos - 1)));
            pos = close == NONE ? end : close + 1;
        } else if (c == ':' && !inGroup && mailbox.CanNameGroup()) {
            inGroup = true;  // the words so far name the group, which is no address
            mailbox.Clear();
            ++pos;
        } else if (c == ',' || c == ';') {
            mailbox.Finish(out, toUtf8, rawCharset);
            inGroup = inGroup && c != ';';
            ++pos;
        } else {
            const std::size_t end = std::max(AtomEnd(value, pos), pos + 1);
            const std::string_view word = value.substr(pos, end - pos);
            mailbox.AddWord(word, word, false);
            pos = end;
        }
    }
    mailbox.Finish(out, toUtf8, rawCharset);
    return out;
}

std::string MailboxDisplayName(const FieldMailbox& mailbox, bool quoteAlways) {
    if (mailbox.name.empty() || (!quoteAlways && !mailbox.needsQuotes)) {
        return mailbox.name;
    }
    std::string text = "\"";
    for (const char c : mailbox.name) {
        if (c == '"' || c == '\\') {
            text.push_back('\\');
        }
        text.push_back(c);
    }
    text.push_back('"');
    return text;
}

}  // namespace corvelin
