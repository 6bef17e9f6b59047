/*
 * Splits the reading in two: inside a line CopyLine moves bytes in bulk, and at a line start Step
 * decides byte by byte what a leading period means. Both leave the state and the two CR flags
 * ready for the other, and these outlive the call. Held-back bytes exist only as a state, so they
 * must be written out when they prove to be data.
 */
#include "encoding/DotUnstuffer.h"

#include <cstring>

std::size_t CDotUnstuffer::Feed(std::string_view piece, std::string& out) {
    std::size_t at = 0;
    while (at < piece.size() && m_state != State::Ended) {
        if (m_state == State::Body) {
            at = CopyLine(piece, at, out);
        } else {
            Step(piece[at++], out);
        }
    }
    return at;
}

// Inside a line every byte is data: copies through the next line feed in one piece.
std::size_t CDotUnstuffer::CopyLine(std::string_view piece, std::size_t at, std::string& out) {
    const void* found = std::memchr(piece.data() + at, '\n', piece.size() - at);
    if (found == nullptr) {
        out.append(piece.substr(at));
        m_lastWasCR = piece.back() == '\r';
        return piece.size();
    }
    const auto lineFeed = static_cast<std::size_t>(static_cast<const char*>(found) - piece.data());
    out.append(piece.substr(at, lineFeed + 1 - at));
    // When the line feed is the first byte looked at, its CR may have ended the previous piece
    // ("a\r", then "\n"), so the remembered flag answers.
    m_lineAfterCRLF = lineFeed > at ? piece[lineFeed - 1] == '\r' : m_lastWasCR;
    m_state = State::LineStart;
    return lineFeed + 1;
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
