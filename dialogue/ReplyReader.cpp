#include "dialogue/ReplyReader.h"

#include <algorithm>

#include "dialogue/FormatText.h"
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

CReplyReader::Limits CReplyReader::Limits::ForQuitAfterFailure(DWORD idleMs, std::size_t maxBytes) {
    Limits limits = ForStatus(idleMs, maxBytes);
    if (idleMs != NO_TIMEOUT) {
        limits.wholeMs = idleMs;
    }
    return limits;
}

std::string CReplyReader::DescribeFailure(Status status, std::size_t maxBytes) {
    switch (status) {
        case Status::Complete:
            break;
        case Status::TimedOut:
            return "the reply timed out";
        case Status::Closed:
            return "the server closed the connection";
        case Status::TooLong:
            return FormatText("the reply is longer than %zu bytes", maxBytes);
        case Status::SocketError:
            return FormatText("receiving failed, GetLastError returns: %d", WSAGetLastError());
    }
    return std::string();
}

CReplyReader::Status CReplyReader::Read(CReplyBuffer& reply, CReplyFramer& framer,
                                        const Limits& limits) {
    // Whatever came after the previous reply is the beginning of this one.
    reply.Append(m_pending);
    m_pending.clear();
    CReadClock clock(m_ticks, limits);
    std::size_t taken = 0;  // bytes of this reply the framer took out of the buffer
    for (;;) {
        const std::size_t length = framer.CompleteLength(reply.View());
        if (length > 0) {
            m_pending.assign(reply.View().substr(length));
            reply.Truncate(length);
            return Status::Complete;
        }
        const CReplyFramer::STaken take = framer.TakeBytes();
        if (take.count > 0) {
            reply.Erase(take.from, take.count);
            taken += take.count;
        }
        const std::size_t held = taken + reply.View().size();
        if (held >= limits.maxBytes) {
            WSASetLastError(WSAEMSGSIZE);
            return Status::TooLong;
        }
        MakeAnnouncedRoom(reply, framer.LengthHint(), limits.maxBytes);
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
            const Status status =
                Receive(reply, limits.maxBytes - held, framer.TakesBytes(), received);
            if (status != Status::Complete) {
                return status;
            }
        }
        clock.Advance(received);
    }
}

// Room for what the reply announced, within ANNOUNCED_ROOM_BYTES beyond what has arrived; a
// buffer that still has half that room free is left as it is, and a further growth at least
// doubles it, so that a large announcement costs linear copying as the bytes come in.
void CReplyReader::MakeAnnouncedRoom(CReplyBuffer& reply, std::size_t hint, std::size_t maxBytes) {
    const std::size_t target = std::min(hint, maxBytes);
    if (target < reply.Capacity() || reply.Room() >= ANNOUNCED_ROOM_BYTES / 2) {
        return;
    }
    const std::size_t held = reply.View().size();
    const std::size_t grown =
        std::min(target, std::max(held + ANNOUNCED_ROOM_BYTES, 2 * reply.Capacity()));
    reply.Reserve(grown + 1);
}

// One receive into the room left, never more than left bytes. Complete here means "data came".
// While the framer takes what arrives, a receive leaves one byte of the room free, so that the
// buffer does not grow for bytes that are about to be taken out of it.
CReplyReader::Status CReplyReader::Receive(CReplyBuffer& reply, std::size_t left, bool taking,
                                           std::size_t& received) {
    std::size_t room = reply.Room();
    if (taking && room > 1) {
        --room;
    }
    const long count = m_source.Receive(reply.Tail(), std::min(room, left));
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
