// The IMAP response parser and framer. The first byte chooses the form of the input:
// - Model (even): the rest is cut into pieces that become the literals of one FETCH response,
//   "* 1 FETCH (L0 {n}\r\n<bytes> L1 {n}\r\n<bytes> ...)\r\n", each piece's length announced
//   in its own way ({n}, {n+}, ~{n}); the parser must find the response whole, of exactly that
//   length, with every literal's bytes back exactly, and the framer must end it at the same byte
//   whatever the pieces it is fed in. Every shorter prefix needs more.
// - Raw (odd): the rest is a server's bytes. Whatever the parser says, a complete response lies
//   within the bytes, and the framer ends it at the same byte; a longer input starting with a
//   complete response is that same response.
#include <algorithm>
#include <string>
#include <vector>

#include "fuzz/FuzzInput.h"
#include "fuzz/FuzzTarget.h"
#include "imap/IMAPResponseFramer.h"
#include "imap/IMAPResponseParser.h"

namespace {

using Status = CIMAPResponseParser::Status;

std::size_t FramedLength(std::string_view data, std::string_view choices) {
    CIMAPResponseFramer framer;
    std::size_t seen = 0;
    for (std::size_t choice = 0; seen < data.size();) {
        const std::size_t step = choice < choices.size()
                                     ? 1 + static_cast<unsigned char>(choices[choice++]) % 64
                                     : data.size();
        seen = std::min(data.size(), seen + step);
        const std::size_t found = framer.CompleteLength(data.substr(0, seen));
        if (found != 0) {
            return found;
        }
    }
    return 0;
}

void Model(std::string_view input) {
    std::vector<std::string_view> pieces;
    while (!input.empty() && pieces.size() < 8) {
        // The byte is taken first: only then does what is left say how much a piece may hold.
        const std::size_t wanted = corvelin::fuzz::TakeByte(input);
        const std::size_t size = std::min(wanted, input.size());
        pieces.push_back(input.substr(0, size));
        input.remove_prefix(size);
    }
    std::string response = "* 1 FETCH (";
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        const char* forms[] = {"{", "~{", "{"};
        response += (i > 0 ? " L" : "L") + std::to_string(i) + " " + forms[i % 3] +
                    std::to_string(pieces[i].size()) + (i % 3 == 2 ? "+}\r\n" : "}\r\n");
        response.append(pieces[i]);
    }
    response += ")\r\n";
    // The parsed values are views into the bytes, which must outlive them.
    const std::string withNext = response + "A1 OK x\r\n";
    SIMAPResponse parsed;
    const auto result = CIMAPResponseParser::Parse(withNext, SIMAPLimits(), parsed);
    FUZZ_CHECK(result.status == Status::Complete);
    FUZZ_CHECK(result.length == response.size());
    FUZZ_CHECK(parsed.values.size() == 1 && parsed.values[0].items.size() == 2 * pieces.size());
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        const SIMAPValue& literal = parsed.values[0].items[2 * i + 1];
        FUZZ_CHECK(literal.kind == SIMAPValue::Kind::Literal);
        FUZZ_CHECK(literal.text == pieces[i]);
    }
    FUZZ_CHECK(FramedLength(response, input) == response.size());
    for (std::size_t cut = 0; cut < response.size(); cut += 1 + cut / 8) {
        SIMAPResponse partial;
        FUZZ_CHECK(CIMAPResponseParser::Parse(std::string_view(response).substr(0, cut),
                                              SIMAPLimits(), partial)
                       .status == Status::NeedMore);
    }
}

void Raw(std::string_view input) {
    SIMAPLimits limits;
    limits.maxLine = 4096;
    limits.maxLiteral = 4096;
    SIMAPResponse parsed;
    const auto result = CIMAPResponseParser::Parse(input, limits, parsed);
    if (result.status != Status::Complete) {
        return;
    }
    FUZZ_CHECK(result.length > 0 && result.length <= input.size());
    FUZZ_CHECK(parsed.bytes.size() == result.length);
    CIMAPResponseFramer framer(limits);
    FUZZ_CHECK(framer.CompleteLength(input) == result.length);
    FUZZ_CHECK(framer.Failure().empty());
    SIMAPResponse again;
    const std::string longer = std::string(input.substr(0, result.length)) + "* 2 EXISTS\r\n";
    const auto second = CIMAPResponseParser::Parse(longer, limits, again);
    FUZZ_CHECK(second.status == Status::Complete && second.length == result.length);
}

}  // namespace

CORVELIN_FUZZ_TARGET(imap_response) {
    if (corvelin::fuzz::TakeByte(input) % 2 == 0) {
        Model(input);
    } else {
        Raw(input);
    }
}
