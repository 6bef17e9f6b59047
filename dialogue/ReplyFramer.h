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

    // Bytes data[from, from + count) of the last call that the framer has taken out for itself
    // (a multi-line reply's data, unstuffed as they arrive) and needs no more. The reader asks
    // after every call that found no whole reply and removes them, so that the next call's data
    // lacks them: the framer counts its positions without them from then on, and the reply's
    // bytes are held once, by the framer, rather than once more as they came. None by default.
    struct STaken {
        std::size_t from = 0;
        std::size_t count = 0;
    };
    virtual STaken TakeBytes() { return {}; }
    // Whether this framer takes bytes (TakeBytes): the reader then keeps the buffer from
    // growing for bytes that are about to be taken out of it.
    virtual bool TakesBytes() const { return false; }
    // After a CompleteLength of 0: how long the reply is known to be at least, from what it
    // announced (an IMAP literal's length), or 0 when nothing is known. The reader makes room
    // for that much at once, within CReplyReader::ANNOUNCED_ROOM_BYTES, instead of growing step
    // by step.
    virtual std::size_t LengthHint() const { return 0; }
};
