// Where a composed message text goes, piece by piece (CMailMessage::ComposeInto), so that a large
// text is written once, straight into what holds it in the end: a string, an automation string,
// a file, the data phase of an SMTP connection. A sink may pass the pieces on to another sink
// (a signer that hashes what goes through, for instance).
#pragma once

#include <cstdint>
#include <string_view>

class CTextSink {
public:
    virtual ~CTextSink() = default;

    // Told once, before the first piece: how many bytes are coming, counted exactly from the
    // model. The pieces add up to fewer when a body is left out (Rewind), and to another count
    // only when an attached file changes size between the count and its reading.
    virtual void Expect(std::uint64_t bytes) = 0;
    // Appends a piece. False when the sink can take no more, which ends the composition.
    virtual bool Append(std::string_view piece) = 0;
    // Remembers the end of what was appended so far (one mark at a time).
    virtual void Mark() = 0;
    // Takes back everything appended since the mark, for a body that fails half-way and is left
    // out. False when the sink cannot take it back (what went out is gone), which ends the
    // composition.
    virtual bool Rewind() = 0;
};
