#include "encoding/DotUnstuffer.h"

#include <cstring>

std::size_t CDotUnstuffer::Feed(std::string_view piece, std::string& out) {
    std::size_t at = 0;
    while (at < piece.size() && m_state != State::Ended) {
        if (m_state == State::Body) {
            at = CopyRun(piece, at, out);
        } else {
            Step(piece[at++], out);
        }
    }
    return at;
}

// Inside the data every byte is data up to a period that begins a line: copies up to that period
// (or to the piece's end) in one append, however many lines lie before it. Periods are rarer
// than line ends (a base64 attachment has none), so the search stops seldom, and a message costs
// about one copy per piece rather than one per line. A period at the run's first byte continues
// a line: a line that begins here would have left the unstuffer at a line start.
std::size_t CDotUnstuffer::CopyRun(std::string_view piece, std::size_t at, std::string& out) {
    const char* const data = piece.data();
    std::size_t end = piece.size();
    for (std::size_t from = at; from < piece.size();) {
        const void* found = std::memchr(data + from, '.', piece.size() - from);
        if (found == nullptr) {
            break;
        }
        const auto period = static_cast<std::size_t>(static_cast<const char*>(found) - data);
        if (period > at && data[period - 1] == '\n') {
            end = period;
            break;
        }
        from = period + 1;
    }
    out.append(data + at, end - at);
    const std::size_t last = end - 1;
    if (data[last] == '\n') {
        m_lineAfterCRLF = last > at ? data[last - 1] == '\r' : m_lastWasCR;
        m_state = State::LineStart;
    } else {
        m_lastWasCR = data[last] == '\r';
    }
    return end;
}

// The bytes at a line start, one at a time.
void CDotUnstuffer::Step(char c, std::string& out) {
    switch (m_state) {
        case State::LineStart:
            if (c == '.') {
                m_state = State::Dot;
                return;
            }
            // The flag may be left over from an earlier line; uncleared, a bare line feed here
            // would count as CR LF.
            m_lastWasCR = false;
            BodyByte(c, out);
            return;
        case State::Dot:
            if (c == '\r') {
                m_state = State::DotCR;
                return;
            }
            // The period was the one the sender added: drop it.
            m_lastWasCR = false;
            BodyByte(c, out);
            return;
        case State::DotCR:
            // After a bare line feed this is data: "a\n.\r\nb" gives "a\n\r\nb", losing only the
            // period.
            if (c == '\n' && m_lineAfterCRLF) {
                m_state = State::Ended;
                return;
            }
            m_lastWasCR = false;
            BodyByte('\r', out);
            BodyByte(c, out);
            return;
        case State::Body:
        case State::Ended:
            return;
    }
}

void CDotUnstuffer::BodyByte(char c, std::string& out) {
    out.push_back(c);
    if (c == '\n') {
        m_lineAfterCRLF = m_lastWasCR;
        m_state = State::LineStart;
    } else {
        m_lastWasCR = c == '\r';
        m_state = State::Body;
    }
}
