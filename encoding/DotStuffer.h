// The sending side of the data-phase transparency rule (RFC 5321 §4.5.2): a period that begins a
// line gets a second one in front of it, so that no line of the data can be taken for the
// end-of-data line. A line begins after every line feed. The filter remembers across pieces
// whether the next byte starts a line, so a text may be fed in any pieces. CDotUnstuffer is the
// receiving side.
#pragma once

#include <string>
#include <string_view>

class CDotStuffer {
public:
    // atLineStart: whether the first byte fed begins a line, as the data phase does; false for
    // a text that continues a line.
    explicit CDotStuffer(bool atLineStart = true) : m_atLineStart(atLineStart) {}

    // Appends piece to out with every line-leading period doubled.
    void Append(std::string& out, std::string_view piece);
    // The same into a new string.
    std::string Stuff(std::string_view piece);
    bool AtLineStart() const { return m_atLineStart; }

private:
    bool m_atLineStart = true;
};
