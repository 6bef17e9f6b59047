// An observer of a line dialogue: it is handed every line the client sends and every line it
// receives, without the line end, the bytes of secrets (passwords, their encodings) replaced by
// "<hidden>". Nothing observes a dialogue unless a caller sets one (the command line's verbose
// mode does).
#pragma once

#include <string_view>

class CLineTrace {
public:
    enum class Direction { Sent, Received };

    virtual ~CLineTrace() = default;
    virtual void Line(Direction direction, std::string_view line) = 0;
    // Whether lines are wanted now: a trace set but switched off costs the dialogue nothing
    // (no copy of what is sent, no splitting of what is received).
    virtual bool IsActive() const { return true; }

    static constexpr std::string_view HIDDEN = "<hidden>";
};
