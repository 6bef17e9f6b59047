#include "platform/Clock.h"

#include <gtest/gtest.h>

namespace {

// The protocol clients measure idle time as GetTickCount differences around Sleep calls, so a
// sleep must never look shorter than asked on that clock.
TEST(ClockTest, SleepLastsAtLeastTheRequestedTicks) {
    for (DWORD ms : {1u, 30u}) {
        const DWORD start = GetTickCount();
        Sleep(ms);
        EXPECT_GE(GetTickCount() - start, ms);
    }
}

}  // namespace
