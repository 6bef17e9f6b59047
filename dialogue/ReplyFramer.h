// The judgement of where a reply ends, apart from any I/O: each protocol gives the reply reader
// one framer per reply it reads (an SMTP reply, a POP3 status line, a POP3 multi-line reply).
#pragma once

#include <cstddef>
#include <string_view>

class CReplyFramer {
public:
    virtual ~CReplyFramer() = default;

    // The length of the complete reply at the start of data, its end marker included, or 0 while
    // more bytes are needed. data holds every byte received for this reply so far; between the
    // calls of one read it only grows (its earlier bytes stay as they were), so a framer may
    // resume its scan where the previous call stopped and see each byte once. A framer is pure:
    // it looks at the bytes and nothing else.
    virtual std::size_t CompleteLength(std::string_view data) = 0;
};
