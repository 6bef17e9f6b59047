// The judgement of IMAP server responses over the bytes received so far, apart from any I/O:
// whether they begin with a whole response, how long it is, and what it holds. A response is
// a line, except that a line ending in a literal announcement "{n}" (or "{n+}", RFC 7888; or
// literal8 "~{n}", RFC 3516) goes on after n bytes of the literal (RFC 3501 §4.3), so it is the
// literals' lengths that decide where a response ends.
//
// Status responses (tagged, or untagged OK, NO, BAD, BYE, PREAUTH) and continuation requests
// end at their first CR LF: their text is free text (RFC 3501 §9 resp-text), never values.
//
// The limits keep a hostile server from making the parser hold more or work longer than a
// response deserves: a literal announced beyond maxLiteral, a line (outside literals) beyond
// maxLine, lists nested beyond maxDepth, or more than maxValues values fail at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "imap/IMAPResponse.h"

struct SIMAPLimits {
    std::size_t maxLiteral = std::size_t{1} << 30;
    std::size_t maxLine = std::size_t{8} << 20;
    std::size_t maxDepth = 32;
    std::size_t maxValues = 1000000;
};

class CIMAPResponseParser {
public:
    enum class Status {
        Complete,   // a whole response of `length` bytes stands at the start of the data
        NeedMore,   // the data is the start of a response; wait for more bytes
        Malformed,  // no response can start like this (failure says why)
        TooLarge,   // a limit was passed (failure says which)
    };
    struct SResult {
        Status status = Status::NeedMore;
        std::size_t length = 0;
        std::string failure;
    };

    // Parses the response at the start of data into response (replaced; on any status but
    // Complete its content is unspecified).
    static SResult Parse(std::string_view data, const SIMAPLimits& limits, SIMAPResponse& response);

    // Whether a response whose first line is line (through its LF) ends with that line: a
    // status response or a continuation request.
    static bool IsTextLine(std::string_view line);
};
