// An in-memory byte source for reply-reader tests, on a fake clock: a script of chunks that
// become readable at given fake times, a close, and receives or waits that fail on demand.
//
// A wait that finds nothing due moves the clock on by its whole time-out; a wait that a chunk
// becomes due in moves it to that moment. One receive takes at most one chunk (less when the
// reader offers less room), so the chunks are the pieces the reader sees. After the last event
// the source stays silent for ever.
#pragma once

#include <deque>
#include <string>
#include <string_view>

#include "dialogue/ByteSource.h"
#include "tests/support/FakeTicks.h"

namespace corvelin::test {

class CMemorySource : public CByteSource {
public:
    explicit CMemorySource(CFakeTicks& ticks) : m_ticks(ticks) {}

    // Script steps, each gapMs after the previous one (the first after the start).
    CMemorySource& Deliver(std::string bytes, DWORD gapMs = 0);
    // One chunk per byte, gapMs apart.
    CMemorySource& Trickle(std::string_view bytes, DWORD gapMs);
    // The peer closes: every receive from then on returns 0.
    CMemorySource& Close(DWORD gapMs = 0);
    // Receive number n (counted from 1) fails with error, taking nothing.
    CMemorySource& FailReceive(int n, int error);
    // Wait number n (counted from 1) fails with error.
    CMemorySource& FailWait(int n, int error);

    int Receives() const { return m_receives; }

    bool WaitReadable(DWORD timeoutMs, bool& readable) override;
    long Receive(void* buffer, std::size_t capacity) override;

private:
    struct SEvent {
        DWORD at = 0;  // fake milliseconds since the start
        bool close = false;
        std::string bytes;
    };

    CFakeTicks& m_ticks;
    std::deque<SEvent> m_events;
    DWORD m_scriptEnd = 0;
    int m_receives = 0;
    int m_waits = 0;
    int m_failingReceive = 0;
    int m_receiveError = 0;
    int m_failingWait = 0;
    int m_waitError = 0;
};

}  // namespace corvelin::test
