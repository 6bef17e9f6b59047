// The settings a new connection of a line protocol starts from: how it is secured, how the
// server's certificate is checked, and the time-out that bounds every wait of the connection.
// One value per client; the objects fill it from their transport members.
#pragma once

#include <algorithm>
#include <string>

#include "platform/Types.h"

struct STransportSettings {
    static constexpr LONG SECURITY_NONE = 0;
    static constexpr LONG SECURITY_STARTTLS = 1;  // clear text first, then the protocol's upgrade
    static constexpr LONG SECURITY_IMPLICIT = 2;  // TLS from the first byte
    // The shortest bound a connect, a handshake or a send gets, whatever the time-out says: one
    // step of the reply reader's waits.
    static constexpr DWORD MIN_WAIT_MS = 250;

    LONG security = SECURITY_NONE;
    // Whether the server's certificate must lead to a trusted authority and name the server.
    bool verifyServer = true;
    // A PEM bundle to trust instead of the system's store; empty: the store.
    std::string caFile;
    // Idle time-out in milliseconds; as unsigned, so -1 means none.
    LONG timeoutMs = 2000;

    static bool IsValidSecurity(LONG value) {
        return value >= SECURITY_NONE && value <= SECURITY_IMPLICIT;
    }
    // The time-out as the reply reader takes it.
    DWORD IdleMs() const { return static_cast<DWORD>(timeoutMs); }
    // The bound of a connect, a handshake or a send: the time-out, never less than MIN_WAIT_MS
    // (-1 becomes a value beyond INT_MAX, which the socket layer takes as none).
    DWORD WaitMs() const { return std::max<DWORD>(IdleMs(), MIN_WAIT_MS); }
};
