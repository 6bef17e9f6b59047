// The calling thread's last-error code, and the translation of errno values into it.
//
// One per-thread slot serves both the system pair (GetLastError/SetLastError) and the socket pair
// (WSAGetLastError/WSASetLastError), so a socket failure can be read through either. A new thread
// starts with 0.
#pragma once

#include <string>

#include "platform/Types.h"

extern "C" {
DWORD GetLastError();
void SetLastError(DWORD code);
int WSAGetLastError();
void WSASetLastError(int code);
}

namespace corvelin {

// The Windows Sockets number for an errno value: ETIMEDOUT 10060, ECONNREFUSED 10061,
// EINVAL 10022, ECONNRESET and EPIPE 10054, ... 0 stays 0; a value with no socket meaning
// gives WSAEINVAL (10022).
int WsaErrorFromErrno(int err);

// Stores WsaErrorFromErrno(err) as the calling thread's last error.
void SetLastErrorFromErrno(int err);

// The system error code for an errno value from a file operation: ENOENT gives
// ERROR_FILE_NOT_FOUND (2), ENOTDIR ERROR_PATH_NOT_FOUND (3), EACCES/EPERM/EROFS/EISDIR
// ERROR_ACCESS_DENIED (5), ENOSPC ERROR_DISK_FULL (112), ... 0 stays 0; anything else gives
// ERROR_CANTWRITE (1013).
DWORD Win32ErrorFromErrno(int err);

// What the system error code of a file operation means, as a short phrase followed by the code:
// "the folder does not exist (error 3)" for ERROR_PATH_NOT_FOUND, "access is denied (error 5)",
// ... ; "error N" for a code without a phrase here.
std::string DescribeSystemError(DWORD code);

}  // namespace corvelin
