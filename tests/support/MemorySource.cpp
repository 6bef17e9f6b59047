/*
 * Plays a script of timed events against a fake clock. Deliver, Trickle and Close append events;
 * WaitReadable moves the clock to the front event or by the whole time-out, and Receive takes
 * bytes from that event once it is due.
 */
#include "tests/support/MemorySource.h"

#include <algorithm>
#include <cstring>

#include "platform/LastError.h"

namespace corvelin::test {

CMemorySource& CMemorySource::Deliver(std::string bytes, DWORD gapMs) {
    // Gaps add up over the calls: gaps of 10 and then 5 make events due at 10 and 15, so the queue
    // is in time order and looking at its front is enough.
    m_scriptEnd += gapMs;
    m_events.push_back(SEvent{m_scriptEnd, false, std::move(bytes)});
    return *this;
}

CMemorySource& CMemorySource::Trickle(std::string_view bytes, DWORD gapMs) {
    for (char c : bytes) {
        Deliver(std::string(1, c), gapMs);
    }
    return *this;
}

CMemorySource& CMemorySource::Close(DWORD gapMs) {
    m_scriptEnd += gapMs;
    m_events.push_back(SEvent{m_scriptEnd, true, std::string()});
    return *this;
}

CMemorySource& CMemorySource::FailReceive(int n, int error) {
    m_failingReceive = n;
    m_receiveError = error;
    return *this;
}

CMemorySource& CMemorySource::FailWait(int n, int error) {
    m_failingWait = n;
    m_waitError = error;
    return *this;
}

bool CMemorySource::WaitReadable(DWORD timeoutMs, bool& readable) {
    if (++m_waits == m_failingWait) {
        WSASetLastError(m_waitError);
        return false;
    }
    if (!m_events.empty()) {
        const DWORD now = m_ticks.Elapsed();
        // An overdue event counts as due in 0 ms; the unsigned difference would wrap to a huge
        // wait.
        const DWORD due = m_events.front().at > now ? m_events.front().at - now : 0;
        if (due <= timeoutMs) {
            // Due now or within the wait: the wait ends when it comes.
            m_ticks.Advance(due);
            readable = true;
            return true;
        }
    }
    m_ticks.Advance(timeoutMs);
    readable = false;
    return true;
}

long CMemorySource::Receive(void* buffer, std::size_t capacity) {
    if (++m_receives == m_failingReceive) {
        WSASetLastError(m_receiveError);
        return -1;
    }
    if (m_events.empty() || m_events.front().at > m_ticks.Elapsed()) {
        WSASetLastError(WSAEWOULDBLOCK);  // the reader received without a wait saying so
        return -1;
    }
    SEvent& next = m_events.front();
    // The close event is not removed, so later receives return 0 as well.
    if (next.close) {
        return 0;
    }
    const std::size_t count = std::min(capacity, next.bytes.size());
    std::memcpy(buffer, next.bytes.data(), count);
    // Bytes that did not fit stay at the front with their old time, ready for the next receive.
    next.bytes.erase(0, count);
    if (next.bytes.empty()) {
        m_events.pop_front();
    }
    return static_cast<long>(count);
}

}  // namespace corvelin::test
