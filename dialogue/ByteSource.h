// Where a reply reader takes its bytes from: the socket wrappers of the protocol clients, or an
// in-memory source in tests.
#pragma once

#include <cstddef>

#include "platform/Types.h"

class CByteSource {
public:
    virtual ~CByteSource() = default;

    // Waits at most timeoutMs (0: a zero-wait poll) for data or the peer's close, ending as soon
    // as either is there. False when the wait itself fails (the thread's last error says why),
    // leaving readable unchanged; otherwise sets readable.
    virtual bool WaitReadable(DWORD timeoutMs, bool& readable) = 0;

    // One receive of at most capacity bytes (capacity > 0), called after WaitReadable reported
    // data, so it does not wait: the count received (> 0), 0 when the peer closed, negative on
    // an error (the thread's last error says which).
    virtual long Receive(void* buffer, std::size_t capacity) = 0;
};
