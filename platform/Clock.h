// Millisecond tick count and sleeping, for the idle time-outs of the protocol clients.
#pragma once

#include "platform/Types.h"

extern "C" {
// Milliseconds since an arbitrary fixed point, from a monotonic clock (never jumps with the
// wall clock). Wraps at 2^32, so intervals are measured as unsigned differences.
DWORD GetTickCount();

// Suspends the calling thread for at least ms milliseconds; a signal does not cut it short.
void Sleep(DWORD ms);
}
