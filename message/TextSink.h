// Where a composed message text goes, piece by piece (CMailMessage::ComposeInto), so that a large
// text is written once, straight into what holds it in the end.
#pragma once

#include <cstdint>
#include <string_view>

class CTextSink {
public:
    virtual ~CTextSink() = default;

    // Told once, before the first piece: about how many bytes are coming. It is an estimate;
    // the pieces may add up to more or fewer.
    virtual void Expect(std::uint64_t bytes) = 0;
    // Appends a piece. False when the sink can take no more, which ends the composition.
    virtual bool Append(std::string_view piece) = 0;
    // Remembers the end of what was appended so far (one mark at a time), and takes back
    // everything appended since: for a body that fails half-way through, which is left out.
    virtual void Mark() = 0;
    virtual void Rewind() = 0;
};
