#include "dialogue/ReplyReader.h"

#include <algorithm>

#include "platform/LastError.h"

namespace {

// The time limits of one read, measured in 64 bits from unsigned tick differences, so that a
// tick count that wraps during the read costs nothing.
class CReadClock {
public:
    CReadClock(CTickSource& ticks, const CReplyReader::Limits& limits)
        : m_ticks(ticks), m_limits(limits), m_last(ticks.Now()) {}

    // Counts the time since the last look, and the bytes that came in it.
    void Advance(std::size_t received) {
        const DWORD now = m_ticks.Now();
        const std::uint64_t step = static_cast<DWORD>(now - m_last);
        m_last = now;
        m_sinceData = received > 0 ? 0 : m_sinceData + step;
        m_sinceStart += step;
        m_inPeriod += step;
        m_periodBytes += received;
    }

    // True once a limit has run out; closes a low-speed period that is over.
    bool Expired() {
        if (Idle() && m_sinceData > m_limits.idleMs) {
            return true;
        }
        if (m_sinceStart > m_limits.wholeMs) {
            return true;
        }
        if (Idle() && m_limits.minBytesPerIdle > 0 && m_inPeriod > m_limits.idleMs) {
            if (m_periodBytes < m_limits.minBytesPerIdle) {
                return true;
            }
            m_inPeriod = 0;
            m_periodBytes = 0;
        }
        return false;
    }

private:
    bool Idle() const { return m_limits.idleMs != CReplyReader::NO_TIMEOUT; }

    CTickSource& m_ticks;
    const CReplyReader::Limits& m_limits;
    DWORD m_last = 0;
    std::uint64_t m_sinceData = 0;
    std::uint64_t m_sinceStart = 0;
    std::uint64_t m_inPeriod = 0;
    std::size_t m_periodBytes = 0;
};

}  // namespace

CReplyReader::Limits CReplyReader::Limits::ForStatus(DWORD idleMs, std::size_t maxBytes) {
    Limits limits;
    limits.idleMs = idleMs;
    limits.maxBytes = maxBytes;
    if (idleMs != NO_TIMEOUT) {
        limits.wholeMs = WHOLE_REPLY_IDLE_PERIODS * idleMs;
    }
    return limits;
}

CReplyReader::Limits CReplyReader::Limits::ForBulk(DWORD idleMs, std::size_t maxBytes) {
    Limits limits;
    limits.idleMs = idleMs;
    limits.maxBytes = maxBytes;
    limits.minBytesPerIdle = LOW_SPEED_BYTES;
    return limits;
}

CReplyReader::Status CReplyReader::Read(CReplyBuffer& reply, CReplyFramer& framer,
                                        const Limits& limits) {
    // Whatever came after the previous reply is the beginning of this one.
    reply.Append(m_pending);
    m_pending.clear();
    CReadClock clock(m_ticks, limits);
    for (;;) {
        const std::size_t length = framer.CompleteLength(reply.View());
        if (length > 0) {
            m_pending.assign(reply.View().substr(length));
            reply.Truncate(length);
            return Status::Complete;
        }
        if (reply.View().size() >= limits.maxBytes) {
            WSASetLastError(WSAEMSGSIZE);
            return Status::TooLong;
        }
        if (clock.Expired()) {
            WSASetLastError(WSAETIMEDOUT);
            return Status::TimedOut;
        }
        bool readable = false;
        if (!m_source.WaitReadable(POLL_STEP_MS, readable)) {
            return Status::SocketError;
        }
        std::size_t received = 0;
        if (readable) {
            const Status status = Receive(reply, limits.maxBytes, received);
            if (status != Status::Complete) {
                return status;
            }
        }
        clock.Advance(received);
    }
}

// One receive into the room left, never past maxBytes. Complete here means "data came".
CReplyReader::Status CReplyReader::Receive(CReplyBuffer& reply, std::size_t maxBytes,
                                           std::size_t& received) {
    const std::size_t room = std::min(reply.Room(), maxBytes - reply.View().size());
    const long count = m_source.Receive(reply.Tail(), room);
    if (count == 0) {
        return Status::Closed;
    }
    if (count < 0) {
        return Status::SocketError;
    }
    received = static_cast<std::size_t>(count);
    reply.Commit(received);
    return Status::Complete;
}
