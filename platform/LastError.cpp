#include "platform/LastError.h"

#include <cerrno>

namespace {

thread_local DWORD t_lastError = 0;

struct ErrnoMapping {
    int err;
    int code;
};

// Several errno values may share one code, so the errno cannot be recovered from it: EACCES and
// EPERM both give WSAEACCES. On Linux EWOULDBLOCK is the same number as EAGAIN, so the one row
// serves both.
constexpr ErrnoMapping SOCKET_ERRORS[] = {
    {EINTR, WSAEINTR},
    {EBADF, WSAEBADF},
    {EACCES, WSAEACCES},
    {EPERM, WSAEACCES},
    {EFAULT, WSAEFAULT},
    {EINVAL, WSAEINVAL},
    {EMFILE, WSAEMFILE},
    {ENFILE, WSAEMFILE},
    {EAGAIN, WSAEWOULDBLOCK},
    {EINPROGRESS, WSAEINPROGRESS},
    {EALREADY, WSAEALREADY},
    {ENOTSOCK, WSAENOTSOCK},
    {EDESTADDRREQ, WSAEDESTADDRREQ},
    {EMSGSIZE, WSAEMSGSIZE},
    {EPROTOTYPE, WSAEPROTOTYPE},
    {ENOPROTOOPT, WSAENOPROTOOPT},
    {EPROTONOSUPPORT, WSAEPROTONOSUPPORT},
    {ESOCKTNOSUPPORT, WSAESOCKTNOSUPPORT},
    {EOPNOTSUPP, WSAEOPNOTSUPP},
    {EPFNOSUPPORT, WSAEPFNOSUPPORT},
    {EAFNOSUPPORT, WSAEAFNOSUPPORT},
    {EADDRINUSE, WSAEADDRINUSE},
    {EADDRNOTAVAIL, WSAEADDRNOTAVAIL},
    {ENETDOWN, WSAENETDOWN},
    {ENETUNREACH, WSAENETUNREACH},
    {ENETRESET, WSAENETRESET},
    {ECONNABORTED, WSAECONNABORTED},
    {ECONNRESET, WSAECONNRESET},
    {EPIPE, WSAECONNRESET},
    {ENOBUFS, WSAENOBUFS},
    {ENOMEM, WSAENOBUFS},
    {EISCONN, WSAEISCONN},
    {ENOTCONN, WSAENOTCONN},
    {ESHUTDOWN, WSAESHUTDOWN},
    {ETIMEDOUT, WSAETIMEDOUT},
    {ECONNREFUSED, WSAECONNREFUSED},
    {EHOSTDOWN, WSAEHOSTDOWN},
    {EHOSTUNREACH, WSAEHOSTUNREACH},
};

constexpr DWORD ERROR_TOO_MANY_OPEN_FILES = 4;
constexpr DWORD ERROR_NOT_READY = 21;
constexpr DWORD ERROR_SHARING_VIOLATION = 32;
constexpr DWORD ERROR_FILE_EXISTS = 80;
constexpr DWORD ERROR_DISK_FULL = 112;
constexpr DWORD ERROR_INVALID_NAME = 123;
constexpr DWORD ERROR_FILENAME_EXCED_RANGE = 206;

struct FileErrnoMapping {
    int err;
    DWORD code;
};

// ENOENT is also what the system reports when a folder along the path is missing, so that case
// gives ERROR_FILE_NOT_FOUND; ENOTDIR means that a path component exists but is not a folder. A
// code added here needs a row in FILE_ERROR_PHRASES too, or its description is only a number.
constexpr FileErrnoMapping FILE_ERRORS[] = {
    {ENOENT, ERROR_FILE_NOT_FOUND},
    {ENOTDIR, ERROR_PATH_NOT_FOUND},
    {ELOOP, ERROR_PATH_NOT_FOUND},
    {EACCES, ERROR_ACCESS_DENIED},
    {EPERM, ERROR_ACCESS_DENIED},
    {EROFS, ERROR_ACCESS_DENIED},
    {EISDIR, ERROR_ACCESS_DENIED},
    {EBUSY, ERROR_SHARING_VIOLATION},
    {ETXTBSY, ERROR_SHARING_VIOLATION},
    {EEXIST, ERROR_FILE_EXISTS},
    {EMFILE, ERROR_TOO_MANY_OPEN_FILES},
    {ENFILE, ERROR_TOO_MANY_OPEN_FILES},
    {ENOSPC, ERROR_DISK_FULL},
    {EDQUOT, ERROR_DISK_FULL},
    {ENOMEM, ERROR_NOT_ENOUGH_MEMORY},
    {EINVAL, ERROR_INVALID_PARAMETER},
    {ENAMETOOLONG, ERROR_FILENAME_EXCED_RANGE},
    {EILSEQ, ERROR_INVALID_NAME},
    {EIO, ERROR_NOT_READY},
};

struct ErrorPhrase {
    DWORD code;
    const char* phrase;
};

// The codes that Win32ErrorFromErrno gives, and those the file readers set themselves.
constexpr ErrorPhrase FILE_ERROR_PHRASES[] = {
    {ERROR_FILE_NOT_FOUND, "the file does not exist"},
    {ERROR_PATH_NOT_FOUND, "the folder does not exist"},
    {ERROR_TOO_MANY_OPEN_FILES, "too many files are open"},
    {ERROR_ACCESS_DENIED, "access is denied"},
    {ERROR_NOT_ENOUGH_MEMORY, "not enough memory"},
    {ERROR_NOT_READY, "the device is not ready"},
    {ERROR_SHARING_VIOLATION, "the file is in use"},
    {ERROR_FILE_EXISTS, "the file exists"},
    {ERROR_INVALID_PARAMETER, "an argument is not valid"},
    {ERROR_DISK_FULL, "the disk is full"},
    {ERROR_INVALID_NAME, "the name is not valid"},
    {ERROR_FILENAME_EXCED_RANGE, "the name is too long"},
    {ERROR_BAD_FILE_TYPE, "it is not a regular file"},
    {ERROR_FILE_TOO_LARGE, "the file is too large"},
    {ERROR_CANTREAD, "the file cannot be read"},
    {ERROR_CANTWRITE, "the file cannot be written"},
};

}  // namespace

extern "C" {

DWORD GetLastError() {
    return t_lastError;
}

void SetLastError(DWORD code) {
    t_lastError = code;
}

int WSAGetLastError() {
    return static_cast<int>(t_lastError);
}

void WSASetLastError(int code) {
    // The cast in WSAGetLastError reverses this one, so a code set here reads back unchanged.
    t_lastError = static_cast<DWORD>(code);
}

}  // extern "C"

namespace corvelin {

int WsaErrorFromErrno(int err) {
    // Tested before the search because 0 has no row, and the fallback below would report success
    // as WSAEINVAL.
    if (err == 0) {
        return 0;
    }
    for (const ErrnoMapping& mapping : SOCKET_ERRORS) {
        if (mapping.err == err) {
            return mapping.code;
        }
    }
    return WSAEINVAL;
}

void SetLastErrorFromErrno(int err) {
    // An err of 0 stores 0 and so clears an earlier error.
    WSASetLastError(WsaErrorFromErrno(err));
}

DWORD Win32ErrorFromErrno(int err) {
    if (err == 0) {
        return ERROR_SUCCESS;
    }
    for (const FileErrnoMapping& mapping : FILE_ERRORS) {
        if (mapping.err == err) {
            return mapping.code;
        }
    }
    // No row of FILE_ERRORS gives this code, so from this function it means that the errno was not
    // listed.
    return ERROR_CANTWRITE;
}

std::string DescribeSystemError(DWORD code) {
    // Built first because both exits use it: 112 gives "the disk is full (error 112)", while 0,
    // which has no phrase, gives "error 0".
    const std::string number = "error " + std::to_string(code);
    for (const ErrorPhrase& entry : FILE_ERROR_PHRASES) {
        if (entry.code == code) {
            return std::string(entry.phrase) + " (" + number + ")";
        }
    }
    return number;
}

}  // namespace corvelin
