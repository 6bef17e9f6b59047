// A tick source for reader tests that moves only when told to (by the test or by
// CMemorySource's waits), so that time-outs are checked exactly and take no real time.
#pragma once

#include "dialogue/TickSource.h"

namespace corvelin::test {

class CFakeTicks : public CTickSource {
public:
    // The default start lies 256 ms before the tick count wraps, so that a reader under test
    // must measure its intervals across the wrap.
    explicit CFakeTicks(DWORD start = 0xFFFFFF00u) : m_start(start), m_now(start) {}

    DWORD Now() override { return m_now; }
    void Advance(DWORD ms) { m_now += ms; }
    // Milliseconds since construction.
    DWORD Elapsed() const { return m_now - m_start; }

private:
    DWORD m_start;
    DWORD m_now;
};

}  // namespace corvelin::test
