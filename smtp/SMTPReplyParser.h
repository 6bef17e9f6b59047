// Judgement of SMTP replies (RFC 5321 §4.2) over raw bytes, apart from any I/O, so that every
// way a server can split its bytes can be tested directly.
#pragma once

#include <cstddef>
#include <string_view>

class CSMTPReplyParser {
public:
    // The outcome of judging one complete reply.
    struct Verdict {
        bool matched = false;           // some line carried the expected code
        bool hasCode = false;           // some examined line carried a code
        int lastCode = 0;               // code of the last examined line that carried one
        std::size_t responseStart = 0;  // offset of the text to keep as the last response
    };

    // Length of the first complete reply at the start of data, its final line end included, or
    // 0 while more bytes are needed. A reply ends with the first line that is not a
    // continuation line: a continuation line is three digits followed by "-" (RFC 5321 §4.2.1),
    // any other line, a bare code or text without a code included, ends the reply.
    static std::size_t CompleteLength(std::string_view data, std::string_view lineEnd);

    // Where an earlier look at the same growing data stopped: the start of the first line not
    // yet known to be a continuation line, and how far the search for its end got.
    struct Scan {
        std::size_t lineStart = 0;
        std::size_t searched = 0;
    };
    // As above for data that only grows between calls, resuming where the previous call with the
    // same scan stopped, so that a reply arriving in many small pieces is scanned once in all.
    static std::size_t CompleteLength(std::string_view data, std::string_view lineEnd, Scan& scan);

    // Judges a complete reply given without its final line end. Lines are examined from the
    // first on; the first one whose code equals expected matches, and the text from its start
    // to the end of the reply is the response to keep. When none matches, the response is the
    // last line.
    static Verdict Judge(std::string_view reply, std::string_view lineEnd, int expected);

    // The code of a line (RFC 5321 §4.2): exactly three digits followed by a space, "-" or the
    // end of the line. False for any other line.
    static bool LineCode(std::string_view line, int& code);
};
