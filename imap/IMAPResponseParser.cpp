/*
 * Parses the response at the front of the received bytes. One position moves forward through the
 * tag, the first word and then either free text or nested values, and each step reports Complete,
 * NeedMore, or a failure that ends the parse. Nothing is kept between calls: after NeedMore the
 * caller parses again from the first byte with more data. The same opening steps also tell the
 * framer whether a line is plain text, in which a trailing "{5}" announces no literal.
 */
#include "imap/IMAPResponseParser.h"

#include <utility>

#include "encoding/AsciiCase.h"
#include "encoding/DecimalNumber.h"

namespace {

using Status = CIMAPResponseParser::Status;

// The match decides how the rest of the line is read: as free text after one of these words, as
// values after another.
bool IsStatusWord(std::string_view word) {
    for (std::string_view status : {"OK", "NO", "BAD", "BYE", "PREAUTH"}) {
        if (corvelin::EqualsIgnoringCase(word, status)) {
            return true;
        }
    }
    return false;
}

// Bytes that end an atom (RFC 3501 §9 atom-specials, as far as a reader must heed them): the
// brackets of a FETCH item name ("BODY[HEADER.FIELDS (FROM)]") are read as part of the atom.
bool EndsAtom(char c) {
    // Other bytes stay in the atom, among them the backslash, so a flag such as \Seen is read as
    // one atom.
    return c == ' ' || c == '(' || c == ')' || c == '"' || c == '\r' || c == '\n' || c == '\0';
}

// A recursive-descent reader of one response; each step returns Complete to go on, or the
// status the whole parse ends with.
class CReader {
public:
    CReader(std::string_view data, const SIMAPLimits& limits, SIMAPResponse& response)
        : m_data(data), m_limits(limits), m_response(response) {}

    CIMAPResponseParser::SResult Run() {
        CIMAPResponseParser::SResult result;
        result.status = Response();
        // Only the line still being received is measured. m_lineStart moves past each literal, and
        // to the end of the data while one is still arriving, so a large message body does not
        // count as a long line.
        if (result.status == Status::NeedMore && m_data.size() - m_lineStart > m_limits.maxLine) {
            Fail(Status::TooLarge, "a line longer than the limit");
            result.status = Status::TooLarge;
        }
        if (result.status == Status::Complete) {
            // m_pos now stands just after the final LF; bytes beyond it belong to the next
            // response.
            result.length = m_pos;
            m_response.bytes = m_data.substr(0, m_pos);
        }
        result.failure = std::move(m_failure);
        return result;
    }

    // Whether the response opens as one that ends with its first line (Response's own first
    // steps, so the two never disagree).
    bool OpensTextResponse() {
        if (!AtEnd() && Peek() == '+') {
            return true;
        }
        std::string_view word;
        // The order matters: Tag steps over the space, and Atom then reads the word from there.
        return Tag() == Status::Complete && Atom(word) == Status::Complete && IsStatusWord(word);
    }

private:
    Status Response();
    Status Tag();
    Status NumberAndName(std::string_view word);
    Status StatusRest();
    Status DataRest();
    Status Value(SIMAPValue& value, std::size_t depth);
    Status List(SIMAPValue& value, std::size_t depth);
    Status Quoted(SIMAPValue& value);
    Status Literal(SIMAPValue& value);
    Status Atom(std::string_view& atom);
    Status LineEnd();
    Status TextToLineEnd(std::string_view& text);

    bool AtEnd() const { return m_pos >= m_data.size(); }
    // Reads without a bounds check, so a caller must know that a byte is left.
    char Peek() const { return m_data[m_pos]; }
    Status Fail(Status status, std::string why) {
        m_failure = std::move(why);
        return status;
    }

    std::string_view m_data;
    const SIMAPLimits& m_limits;
    SIMAPResponse& m_response;
    std::size_t m_pos = 0;
    std::size_t m_lineStart = 0;  // where the line after the last literal began
    // Counts values at every depth, lists included: "((a b) c)" makes five.
    std::size_t m_values = 0;
    std::string m_failure;
};

Status CReader::Response() {
    // Drops whatever an earlier, unfinished parse left in the same object; otherwise its values
    // would appear twice.
    m_response = SIMAPResponse();
    if (AtEnd()) {
        return Status::NeedMore;
    }
    if (Peek() == '+') {
        m_response.kind = SIMAPResponse::Kind::Continuation;
        ++m_pos;
        // The space is optional: "+" followed directly by CR LF is a continuation with empty text.
        if (!AtEnd() && Peek() == ' ') {
            ++m_pos;
        }
        return TextToLineEnd(m_response.text);
    }
    if (Status status = Tag(); status != Status::Complete) {
        return status;
    }
    std::string_view word;
    if (Status status = Atom(word); status != Status::Complete) {
        return status;
    }
    if (IsStatusWord(word)) {
        m_response.status = word;
        return StatusRest();
    }
    // Only untagged responses carry data, so a tagged one must have a status word.
    if (m_response.kind == SIMAPResponse::Kind::Tagged) {
        return Fail(Status::Malformed, "a tagged response without OK, NO or BAD");
    }
    if (Status status = NumberAndName(word); status != Status::Complete) {
        return status;
    }
    return DataRest();
}

// "*" or a tag, and the space after it.
Status CReader::Tag() {
    std::string_view tag;
    // Needs at least one byte: Response checks for it, and the framer passes a line with its LF.
    if (Peek() == '*') {
        ++m_pos;
        tag = "*";
    } else if (Status status = Atom(tag); status != Status::Complete) {
        return status;
    }
    if (AtEnd()) {
        return Status::NeedMore;
    }
    if (Peek() != ' ') {
        return Fail(Status::Malformed, "no space after the tag");
    }
    ++m_pos;
    m_response.kind = tag == "*" ? SIMAPResponse::Kind::Untagged : SIMAPResponse::Kind::Tagged;
    if (m_response.kind == SIMAPResponse::Kind::Tagged) {
        m_response.tag = tag;
    }
    return Status::Complete;
}

// RFC 3501 §7.3, §7.4: "* 3 EXISTS" has a number before its name; "* LIST" has none.
Status CReader::NumberAndName(std::string_view word) {
    const SIMAPValue first{SIMAPValue::Kind::Atom, word, {}};
    // "3" sets the number, and the next atom becomes the name. An atom of eleven digits is no
    // number and is itself taken as the name.
    if (first.ToNumber(m_response.number)) {
        m_response.hasNumber = true;
        if (AtEnd()) {
            return Status::NeedMore;
        }
        if (Peek() != ' ') {
            return Fail(Status::Malformed, "no space after the number");
        }
        ++m_pos;
        if (Status status = Atom(word); status != Status::Complete) {
            return status;
        }
    }
    m_response.name = word;
    return Status::Complete;
}

// RFC 3501 §7.1: resp-text = ["[" resp-text-code "]" SP] text.
Status CReader::StatusRest() {
    if (AtEnd()) {
        return Status::NeedMore;
    }
    if (Peek() == ' ') {
        ++m_pos;
    }
    if (!AtEnd() && Peek() == '[') {
        // Looking for LF as well keeps the search within this line: a bracket left open stays part
        // of the text. "* OK [UNSEEN 7] first new" gives the code "UNSEEN 7" and the text "first
        // new".
        const std::size_t close = m_data.find_first_of("]\n", m_pos);
        if (close == std::string_view::npos) {
            return Status::NeedMore;
        }
        if (m_data[close] == ']') {
            m_response.code = m_data.substr(m_pos + 1, close - m_pos - 1);
            m_pos = close + 1;
            if (!AtEnd() && Peek() == ' ') {
                ++m_pos;
            }
        }
    }
    return TextToLineEnd(m_response.text);
}

Status CReader::DataRest() {
    for (;;) {
        if (AtEnd()) {
            return Status::NeedMore;
        }
        if (Peek() == '\r' || Peek() == '\n') {
            return LineEnd();
        }
        if (Peek() == ' ') {
            ++m_pos;
            continue;
        }
        // List consumes the parentheses that close its own lists, so one met here has no partner.
        if (Peek() == ')') {
            return Fail(Status::Malformed, "a parenthesis closed that was never opened");
        }
        m_response.values.emplace_back();
        // The value is filled in place. Nested values go into its own items, so m_response.values
        // does not grow, and the reference holds, until this returns.
        if (Status status = Value(m_response.values.back(), 0); status != Status::Complete) {
            return status;
        }
    }
}

Status CReader::Value(SIMAPValue& value, std::size_t depth) {
    if (++m_values > m_limits.maxValues) {
        return Fail(Status::TooLarge, "more values than the limit");
    }
    switch (Peek()) {
        case '(':
            // Top-level values have depth 0, so in "((x))" the outer list has depth 1 and the
            // inner one 2.
            return List(value, depth + 1);
        case '"':
            return Quoted(value);
        case '{':
            return Literal(value);
        case '~':
            // A "~" that is the last byte so far falls through to Atom, which asks for more; the
            // next parse can then see whether a brace follows.
            if (m_pos + 1 < m_data.size() && m_data[m_pos + 1] == '{') {
                ++m_pos;
                return Literal(value);
            }
            break;
        default:
            break;
    }
    std::string_view atom;
    if (Status status = Atom(atom); status != Status::Complete) {
        return status;
    }
    // Only a bare NIL becomes Nil; a quoted "NIL" was handled above and stays a string.
    value.kind =
        corvelin::EqualsIgnoringCase(atom, "NIL") ? SIMAPValue::Kind::Nil : SIMAPValue::Kind::Atom;
    value.text = value.kind == SIMAPValue::Kind::Nil ? std::string_view() : atom;
    return Status::Complete;
}

Status CReader::List(SIMAPValue& value, std::size_t depth) {
    // Value and List call each other, so this bound also limits how much stack a response can use.
    if (depth > m_limits.maxDepth) {
        return Fail(Status::TooLarge, "lists nested deeper than the limit");
    }
    value.kind = SIMAPValue::Kind::List;
    ++m_pos;
    for (;;) {
        if (AtEnd()) {
            return Status::NeedMore;
        }
        const char c = Peek();
        if (c == ')') {
            ++m_pos;
            return Status::Complete;
        }
        if (c == ' ') {
            ++m_pos;
            continue;
        }
        // A list may span lines only through a literal, whose CR LF is consumed by Literal; a line
        // end met here leaves the list open.
        if (c == '\r' || c == '\n') {
            return Fail(Status::Malformed, "a list not closed at the end of the line");
        }
        value.items.emplace_back();
        if (Status status = Value(value.items.back(), depth); status != Status::Complete) {
            return status;
        }
    }
}

// RFC 3501 §9: quoted = DQUOTE *QUOTED-CHAR DQUOTE, with "\" escaping "\" and DQUOTE.
Status CReader::Quoted(SIMAPValue& value) {
    value.kind = SIMAPValue::Kind::Quoted;
    const std::size_t start = ++m_pos;
    bool escaped = false;
    for (; !AtEnd(); ++m_pos) {
        const char c = Peek();
        if (c == '\r' || c == '\n') {
            return Fail(Status::Malformed, "a quoted string not closed at the end of the line");
        }
        if (c == '\\') {
            escaped = true;
            // Steps onto the escaped byte, and the loop's own increment steps past it, so an
            // escaped quote does not end the string.
            if (++m_pos == m_data.size()) {
                return Status::NeedMore;
            }
            // Only a character of the line can be escaped: a line end ends it all the same.
            if (Peek() == '\r' || Peek() == '\n') {
                return Fail(Status::Malformed, "a quoted string not closed at the end of the line");
            }
            continue;
        }
        if (c == '"') {
            break;
        }
    }
    if (AtEnd()) {
        return Status::NeedMore;
    }
    const std::string_view raw = m_data.substr(start, m_pos - start);
    ++m_pos;
    // Without a backslash the raw bytes are the value, and no copy is needed.
    if (!escaped) {
        value.text = raw;
        return Status::Complete;
    }
    std::string& plain = m_response.unescaped.emplace_back();
    for (std::size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] == '\\' && i + 1 < raw.size()) {
            ++i;
        }
        plain.push_back(raw[i]);
    }
    // Set only once the string is full, since push_back may move its bytes. The raw a\"b of four
    // bytes becomes a"b of three.
    value.text = plain;
    return Status::Complete;
}

// RFC 3501 §4.3: "{" number "}" CRLF and that many bytes; RFC 7888 adds "{" number "+}".
Status CReader::Literal(SIMAPValue& value) {
    value.kind = SIMAPValue::Kind::Literal;
    std::size_t at = m_pos + 1;
    std::uint64_t length = 0;
    // Nineteen digits always fit 64 bits; a longer announcement is refused as it stands.
    const std::size_t digits = corvelin::ReadDigits(m_data, at, length);
    if (digits > 19) {
        return Fail(Status::TooLarge, "a literal longer than the limit announced");
    }
    if (at < m_data.size() && m_data[at] == '+') {
        ++at;
    }
    const std::string_view close = "}\r\n";
    const std::string_view rest = m_data.substr(std::min(at, m_data.size()), close.size());
    // Whatever has arrived must be a beginning of "}" CR LF: after "{12}" and a CR the rest
    // matches and more is awaited, while "{12x" fails at once. A missing number is tolerated only
    // while the data ends there.
    if (rest != close.substr(0, rest.size()) || (digits == 0 && at < m_data.size())) {
        return Fail(Status::Malformed, "a literal announcement that is not {n}");
    }
    if (rest.size() < close.size()) {
        return Status::NeedMore;
    }
    // Tested before waiting for the bytes, so an oversized literal is refused on its announcement
    // alone.
    if (length > m_limits.maxLiteral) {
        return Fail(Status::TooLarge, "a literal of " + std::to_string(length) +
                                          " bytes announced, beyond the limit");
    }
    const std::size_t begin = at + close.size();
    // All three closing bytes are present, so begin is within the data and the subtraction cannot
    // wrap; begin + length might overflow where size_t is 32 bits.
    if (m_data.size() - begin < length) {
        m_pos = m_data.size();
        m_lineStart = m_pos;
        return Status::NeedMore;
    }
    value.text = m_data.substr(begin, static_cast<std::size_t>(length));
    // For "{3}" CR LF "abc)" begin is 5 and parsing goes on at 8, the parenthesis, where the line
    // limit starts counting anew.
    m_pos = begin + static_cast<std::size_t>(length);
    m_lineStart = m_pos;
    return Status::Complete;
}

Status CReader::Atom(std::string_view& atom) {
    const bool literal8 = m_pos + 1 < m_data.size() && Peek() == '~' && m_data[m_pos + 1] == '{';
    // Value takes literals before it calls here, so this stops one standing as a tag, a status
    // word or a response name.
    if (!AtEnd() && (Peek() == '{' || literal8)) {
        return Fail(Status::Malformed, "a literal where an atom must stand");
    }
    const std::size_t start = m_pos;
    while (!AtEnd() && !EndsAtom(Peek())) {
        if (Peek() == '[') {
            // A section may hold spaces and a list: "BODY[HEADER.FIELDS (FROM TO)]".
            const std::size_t close = m_data.find_first_of("]\r\n", m_pos);
            if (close == std::string_view::npos) {
                m_pos = m_data.size();
                return Status::NeedMore;
            }
            if (m_data[close] != ']') {
                return Fail(Status::Malformed, "a section not closed at the end of the line");
            }
            // Moves to the bracket, and the step below passes it, so a suffix stays in the same
            // atom, as in "BODY[]<0>".
            m_pos = close;
        }
        ++m_pos;
    }
    // An atom that touches the end of the data may be cut short: "EXIS" could still become
    // "EXISTS".
    if (AtEnd()) {
        return Status::NeedMore;
    }
    // Reached when the first byte already ends an atom, as with a second space after the tag.
    if (m_pos == start) {
        return Fail(Status::Malformed, "a value that cannot start with this byte");
    }
    atom = m_data.substr(start, m_pos - start);
    return Status::Complete;
}

Status CReader::LineEnd() {
    // A lone LF ends the line too, but a CR must have its LF; when the CR is the last byte
    // received, the answer is to wait.
    if (Peek() == '\r') {
        if (++m_pos == m_data.size()) {
            return Status::NeedMore;
        }
    }
    if (Peek() != '\n') {
        return Fail(Status::Malformed, "a CR not followed by LF");
    }
    ++m_pos;
    return Status::Complete;
}

Status CReader::TextToLineEnd(std::string_view& text) {
    const std::size_t end = m_data.find('\n', m_pos);
    if (end == std::string_view::npos) {
        m_pos = m_data.size();
        return Status::NeedMore;
    }
    std::size_t stop = end;
    // The first test keeps stop from falling below m_pos, which would make the length below wrap
    // around.
    if (stop > m_pos && m_data[stop - 1] == '\r') {
        --stop;
    }
    text = m_data.substr(m_pos, stop - m_pos);
    m_pos = end + 1;
    return Status::Complete;
}

}  // namespace

// The fields of response are meaningful only on Complete; other results may leave it partly
// filled.
CIMAPResponseParser::SResult CIMAPResponseParser::Parse(std::string_view data,
                                                        const SIMAPLimits& limits,
                                                        SIMAPResponse& response) {
    return CReader(data, limits, response).Run();
}

bool CIMAPResponseParser::IsTextLine(std::string_view line) {
    SIMAPResponse response;
    // Default limits will do, as the opening steps consult none. The reader keeps a reference to
    // the temporary, which lives until the end of this statement.
    return CReader(line, SIMAPLimits(), response).OpensTextResponse();
}
