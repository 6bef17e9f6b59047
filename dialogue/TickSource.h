// The millisecond clock of the reply reader's time limits. The system's is GetTickCount; tests
// put a fake clock in its place, so that time-outs can be checked exactly and at once.
#pragma once

#include "platform/Types.h"

class CTickSource {
public:
    virtual ~CTickSource() = default;

    // Milliseconds since an arbitrary fixed point, never going back; wraps at 2^32, so readers
    // measure intervals as unsigned differences.
    virtual DWORD Now() = 0;

    // The system's monotonic tick count (GetTickCount).
    static CTickSource& System();
};
