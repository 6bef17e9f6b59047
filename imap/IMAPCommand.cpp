/*
 * Turns a tag, a command and its arguments into the segments that go on the wire. Arguments are
 * appended to the text of the last segment; a literal completes that segment with its announcement
 * and bytes and opens a fresh one, so the last segment never has a literal. CR, LF and zero bytes
 * are refused except in Literal, and a failure once set is never cleared. Callers append all
 * arguments, check Valid, and only then take Segments, which adds the closing CR LF.
 */
#include "imap/IMAPCommand.h"

#include "dialogue/SecretText.h"
#include "encoding/AsciiCase.h"
#include "imap/IMAPResponse.h"

namespace {

// The explicit length of 3 keeps the zero byte in the set; built from the bare string, the view
// would stop before it.
constexpr std::string_view REFUSED_BYTES("\r\n\0", 3);

// RFC 3501 §9: ATOM-CHAR is any CHAR except atom-specials ("(" ")" "{" SP CTL "%" "*" DQUOTE
// "\" "]"); an astring may also hold "]".
bool IsAtom(std::string_view bytes) {
    // An empty argument is no atom, so String sends it as "" and it keeps its place in the line.
    if (bytes.empty()) {
        return false;
    }
    for (char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte >= 0x7F ||
            std::string_view("(){%*\"\\").find(c) != std::string_view::npos) {
            return false;
        }
    }
    return true;
}

// A quoted string carries TEXT-CHAR only: 7-bit, no controls (RFC 3501 §9 QUOTED-CHAR).
bool FitsQuoted(std::string_view bytes) {
    for (char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte >= 0x7F) {
            return false;
        }
    }
    return true;
}

}  // namespace

CIMAPCommand::CIMAPCommand(std::string_view tag, std::string_view command, bool literalPlus)
    : m_tag(tag), m_literalPlus(literalPlus) {
    // Current takes the back of the vector, so one segment must exist even when the tag or command
    // is refused.
    m_segments.emplace_back();
    if (Refuse(tag) || Refuse(command)) {
        return;
    }
    Current().text.append(tag).append(" ").append(command);
}

CIMAPCommand::~CIMAPCommand() {
    for (SSegment& segment : m_segments) {
        corvelin::ClearSecret(segment.text);
        corvelin::ClearSecret(segment.literal);
    }
}

bool CIMAPCommand::Refuse(std::string_view bytes) {
    if (bytes.find_first_of(REFUSED_BYTES) == std::string_view::npos) {
        return false;
    }
    m_failure = "an argument holds CR, LF or a zero byte";
    return true;
}

CIMAPCommand& CIMAPCommand::Raw(std::string_view text, bool secret) {
    if (!Refuse(text)) {
        // The size is taken after the space but before the text: "A0001 AUTHENTICATE PLAIN" has 24
        // bytes, so an initial response starts at offset 25.
        const std::size_t start = Current().text.append(" ").size();
        Current().text.append(text);
        if (secret) {
            Current().hidden.push_back({start, text.size()});
        }
    }
    return *this;
}

CIMAPCommand& CIMAPCommand::String(std::string_view bytes, bool secret) {
    if (Refuse(bytes)) {
        return *this;
    }
    // With CR, LF and zero already refused, what ends up here as a literal is 8-bit bytes, DEL and
    // the other controls, such as a tab.
    if (!FitsQuoted(bytes)) {
        return Literal(bytes, secret);
    }
    std::string& text = Current().text.append(" ");
    const std::size_t start = text.size();
    // An atom NIL would read as no string at all (RFC 3501 §4.5).
    if (IsAtom(bytes) && !secret && !corvelin::EqualsIgnoringCase(bytes, "NIL")) {
        text.append(bytes);
    } else {
        text.push_back('"');
        for (char c : bytes) {
            if (c == '"' || c == '\\') {
                text.push_back('\\');
            }
            text.push_back(c);
        }
        text.push_back('"');
    }
    if (secret) {
        // Measured from the text, since quotes and escapes count too: the three bytes a"b go out
        // as six.
        Current().hidden.push_back({start, text.size() - start});
    }
    return *this;
}

// Refuse is not called: the announced count marks where the bytes end, so CR and LF in them cannot
// end the command.
CIMAPCommand& CIMAPCommand::Literal(std::string_view bytes, bool secret) {
    Current().text.append(" ");
    StartLiteral(bytes, secret);
    return *this;
}

void CIMAPCommand::StartLiteral(std::string_view bytes, bool secret) {
    SSegment& segment = Current();
    segment.text.append("{").append(std::to_string(bytes.size()));
    segment.text.append(m_literalPlus ? "+}\r\n" : "}\r\n");
    segment.literal.assign(bytes);
    segment.secretLiteral = secret;
    segment.hasLiteral = true;
    // This comes last because growing the vector may move the segments and leave the reference
    // above dangling.
    m_segments.emplace_back();
}

CIMAPCommand& CIMAPCommand::SearchCriteria(std::string_view criteria) {
    if (Refuse(criteria)) {
        return *this;
    }
    Current().text.append(" ");
    std::size_t i = 0;
    while (i < criteria.size()) {
        if (criteria[i] == '"') {
            // Collects the unescaped bytes, since a literal has no escapes; a 7-bit string is
            // copied with its escapes instead.
            std::string plain;
            std::size_t j = i + 1;
            for (; j < criteria.size() && criteria[j] != '"'; ++j) {
                if (criteria[j] == '\\' && j + 1 < criteria.size()) {
                    ++j;
                }
                plain.push_back(criteria[j]);
            }
            if (j == criteria.size()) {
                m_failure = "a quoted string is not closed";
                return *this;
            }
            if (HasEightBit(plain)) {
                StartLiteral(plain, false);
            } else {
                Current().text.append(criteria.substr(i, j + 1 - i));
            }
            i = j + 1;
            continue;
        }
        std::size_t end = criteria.find_first_of(" ()\"", i);
        end = end == std::string_view::npos ? criteria.size() : end;
        // The byte at i is itself a space or parenthesis, copied as it stands.
        if (end == i) {
            Current().text.push_back(criteria[i++]);
            continue;
        }
        const std::string_view word = criteria.substr(i, end - i);
        if (HasEightBit(word)) {
            StartLiteral(word, false);
        } else {
            Current().text.append(word);
        }
        i = end;
    }
    return *this;
}

const std::vector<CIMAPCommand::SSegment>& CIMAPCommand::Segments() {
    if (!m_finished) {
        Current().text.append("\r\n");
        // Keeps a second call from adding another CR LF.
        m_finished = true;
    }
    return m_segments;
}

bool CIMAPCommand::HasEightBit(std::string_view bytes) {
    for (char c : bytes) {
        // Where char is signed, an 8-bit byte is negative and would never reach 0x80 without the
        // cast.
        if (static_cast<unsigned char>(c) >= 0x80) {
            return true;
        }
    }
    return false;
}
