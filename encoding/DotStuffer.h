// The data-phase transparency filter (RFC 5321 §4.5.2): a period that begins a line gets a
// second one in front of it. The filter remembers across pieces whether the next byte starts a
// line, so a text may be fed in any pieces; it starts at a line start, as the data phase does.
#pragma once

#include <string>
#include <string_view>

class CDotStuffer {
public:
    // The piece with every line-leading period doubled.
    std::string Stuff(std::string_view piece);
    bool AtLineStart() const { return m_atLineStart; }

private:
    bool m_atLineStart = true;
};
