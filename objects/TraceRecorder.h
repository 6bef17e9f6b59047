// The protocol trace an object keeps for its callers (IProtocolTrace): a CLineTrace that, while
// enabled, records every line as "C: <line>" (sent) or "S: <line>" (received) and CR LF. The
// transport has already put "<hidden>" in place of secrets. The text stops growing at
// MAX_BYTES, so a long session or a large message cannot make it unbounded; one last line
// says that it was cut.
#pragma once

#include <cstddef>
#include <new>
#include <string>
#include <string_view>

#include "dialogue/LineTrace.h"

class CTraceRecorder : public CLineTrace {
public:
    static constexpr std::size_t MAX_BYTES = std::size_t{1} << 20;
    static constexpr std::string_view CUT_LINE = "... (trace cut)\r\n";

    // Turning it on starts a new, empty trace; turning it off keeps the text.
    void Enable(bool enabled);
    bool IsEnabled() const { return m_enabled; }
    const std::string& Text() const { return m_text; }

    // Never throws: the dialogue it observes must not fail for its trace's sake.
    void Line(Direction direction, std::string_view line) override;
    bool IsActive() const override { return m_enabled && !m_cut; }

private:
    bool m_enabled = false;
    bool m_cut = false;
    std::string m_text;
};

inline void CTraceRecorder::Enable(bool enabled) {
    if (enabled) {
        m_text.clear();
        m_text.shrink_to_fit();
        m_cut = false;
    }
    m_enabled = enabled;
}

inline void CTraceRecorder::Line(Direction direction, std::string_view line) {
    if (!m_enabled || m_cut) {
        return;
    }
    constexpr std::size_t MARK_BYTES = 3 + 2;  // "C: " and CR LF
    try {
        if (m_text.size() + line.size() + MARK_BYTES > MAX_BYTES - CUT_LINE.size()) {
            m_text += CUT_LINE;
            m_cut = true;
            return;
        }
        m_text += direction == Direction::Sent ? "C: " : "S: ";
        m_text += line;
        m_text += "\r\n";
    } catch (const std::bad_alloc&) {
        // Out of memory: the trace ends here, the dialogue goes on.
        m_cut = true;
    }
}
