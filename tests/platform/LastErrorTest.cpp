/*
 * Checks that the Win32 and the socket last-error calls read and write one value per thread, and
 * that errno values translate into the right numbers. Sockets and files have separate
 * translations, because the same errno can mean different codes in each. The wording for file
 * codes is checked last.
 */
#include "platform/LastError.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <thread>

namespace {

TEST(LastErrorTest, BothPairsShareOneSlotPerThread) {
    SetLastError(ERROR_ACCESS_DENIED);
    EXPECT_EQ(WSAGetLastError(), 5);
    WSASetLastError(WSAETIMEDOUT);
    EXPECT_EQ(GetLastError(), 10060u);

    // Starts at 1, so the 0 read later shows that a new thread begins with no error.
    DWORD seenByOtherThread = 1;
    std::thread other([&] {
        seenByOtherThread = GetLastError();
        SetLastError(ERROR_INVALID_DATA);
    });
    other.join();
    EXPECT_EQ(seenByOtherThread, 0u);
    EXPECT_EQ(GetLastError(), 10060u);
}

// ENOENT has no socket meaning and gives 10022, the same as EINVAL, whereas the file translation
// below gives 2. EPIPE and ECONNRESET share 10054.
TEST(LastErrorTest, SocketNumbersFromErrno) {
    const struct {
        int err;
        int expected;
    } cases[] = {
        {0, 0},
        {ETIMEDOUT, 10060},
        {ECONNREFUSED, 10061},
        {EINVAL, 10022},
        {EPROTONOSUPPORT, 10043},
        {ECONNRESET, 10054},
        {EPIPE, 10054},
        {ENETUNREACH, 10051},
        {EHOSTUNREACH, 10065},
        {EADDRINUSE, 10048},
        {EADDRNOTAVAIL, 10049},
        {EBADF, 10009},
        {ENOTSOCK, 10038},
        {EMFILE, 10024},
        {EWOULDBLOCK, 10035},
        {ENOENT, 10022},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(corvelin::WsaErrorFromErrno(c.err), c.expected) << "errno " << c.err;
    }
    // Stores the socket translation, not the file one.
    corvelin::SetLastErrorFromErrno(ECONNREFUSED);
    EXPECT_EQ(WSAGetLastError(), WSAECONNREFUSED);
}

TEST(LastErrorTest, FileCodesFromErrno) {
    const struct {
        int err;
        DWORD expected;
    } cases[] = {
        {0, 0}, {ENOENT, 2}, {ENOTDIR, 3}, {EACCES, 5}, {EISDIR, 5}, {ENOSPC, 112}, {EXDEV, 1013},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(corvelin::Win32ErrorFromErrno(c.err), c.expected) << "errno " << c.err;
    }
}

// A code without a wording of its own, such as 10060, is shown as its number alone.
TEST(LastErrorTest, FileCodesInWords) {
    const std::pair<DWORD, const char*> cases[] = {
        {2, "the file does not exist (error 2)"},
        {3, "the folder does not exist (error 3)"},
        {5, "access is denied (error 5)"},
        {112, "the disk is full (error 112)"},
        {1013, "the file cannot be written (error 1013)"},
        {10060, "error 10060"},
    };
    for (const auto& [code, text] : cases) {
        EXPECT_EQ(corvelin::DescribeSystemError(code), text);
    }
}

}  // namespace
