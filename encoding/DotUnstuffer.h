// The receiving side of the transparency rule (RFC 5321 §4.5.2, RFC 1939 §3): one period is
// removed from every line that begins with one, and the data ends at the end-of-data line, a
// line holding a single period that follows a CR LF (the octets CR LF "." CR LF). A line begins
// after every line feed. The state carries across pieces, so the data may come in any pieces,
// the end-of-data line cut anywhere included; a framer can feed it each new piece as it arrives.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

class CDotUnstuffer {
public:
    // atLineStart: the first byte begins a line that follows a CR LF, as the data after a
    // status line does (so ".\r\n" at once is the end of empty data); false for a text that
    // continues a line.
    explicit CDotUnstuffer(bool atLineStart = true)
        : m_state(atLineStart ? State::LineStart : State::Body) {}

    // Appends the data in piece to out and returns how many bytes of piece it took: all of them,
    // or, when the end-of-data line completes inside piece, the bytes up to its end (what
    // follows is not data). The end-of-data line itself is not data; the CR LF before it ends
    // the data's last line and is. A period that begins a line, and a CR after it, are held back
    // until the next byte decides whether they are data. Once ended, takes nothing.
    std::size_t Feed(std::string_view piece, std::string& out);
    bool Ended() const { return m_state == State::Ended; }

private:
    enum class State {
        Body,       // inside a line
        LineStart,  // after a line feed
        Dot,        // after a line-leading period (held back)
        DotCR,      // after a line-leading period and CR (both held back)
        Ended,      // after the end-of-data line
    };

    std::size_t CopyRun(std::string_view piece, std::size_t at, std::string& out);
    void Step(char c, std::string& out);
    void BodyByte(char c, std::string& out);

    State m_state;
    bool m_lineAfterCRLF = true;  // the line that begins (or began) followed a CR LF
    bool m_lastWasCR = false;     // inside a line: the last byte was a CR
};
