/*
 * Checks CSocket and the free functions for resolving and for the local host name against real
 * loopback sockets. Tests pair a client CSocket with a raw listener in the same process: the
 * connection completes in the listen queue, so one thread can call Connect first and accept
 * afterwards. Fixture tests start from such a connected pair and drive the server end with plain
 * send, recv and close. Failures are read back through WSAGetLastError, in places after it was set
 * to 0 so that an older error cannot pass for the expected one.
 */
#include "platform/Socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <string>
#include <thread>
#include <vector>

#include "platform/LastError.h"
#include "tests/support/LoopbackPort.h"

namespace {

using corvelin::CSocket;

// A listening socket on a loopback address and a free port.
class CListener {
public:
    // The port stays 0 in the zeroed address, which makes bind pick a free one; getsockname then
    // reads back the number the tests connect to.
    explicit CListener(const char* address = "127.0.0.1") {
        m_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in self{};
        self.sin_family = AF_INET;
        self.sin_addr.s_addr = inet_addr(address);
        socklen_t size = sizeof self;
        EXPECT_EQ(bind(m_fd, reinterpret_cast<sockaddr*>(&self), sizeof self), 0);
        EXPECT_EQ(listen(m_fd, 4), 0);
        getsockname(m_fd, reinterpret_cast<sockaddr*>(&self), &size);
        m_port = ntohs(self.sin_port);
    }
    ~CListener() { close(m_fd); }

    int Port() const { return m_port; }
    // The accepted connection, or -1 when none arrives within waitMs.
    int Accept(int waitMs, std::string* peer = nullptr) {
        // The poll bounds the accept, which would otherwise block for good when no client comes. A
        // waitMs of 0 only looks at what is already queued.
        pollfd entry{m_fd, POLLIN, 0};
        if (poll(&entry, 1, waitMs) <= 0) {
            return -1;
        }
        sockaddr_in from{};
        socklen_t size = sizeof from;
        int fd = accept(m_fd, reinterpret_cast<sockaddr*>(&from), &size);
        if (peer != nullptr) {
            *peer = inet_ntoa(from.sin_addr);
        }
        return fd;
    }

private:
    int m_fd = -1;
    int m_port = 0;
};

// Takes the address in network byte order, as s_addr holds it. The returned string is a copy,
// since inet_ntoa reuses one static buffer.
std::string Dotted(std::uint32_t address) {
    in_addr value{};
    value.s_addr = address;
    return inet_ntoa(value);
}

// getpeername fails on a socket that has no peer, so success means connected.
bool IsConnected(const CSocket& socket) {
    sockaddr_in peer{};
    socklen_t size = sizeof peer;
    return getpeername(socket.Handle(), reinterpret_cast<sockaddr*>(&peer), &size) == 0;
}

// Resolution: dotted forms by inet_addr rules first, then the first IPv4 answer for a name.
TEST(SocketResolveTest, DottedFormsFirstThenNames) {
    struct Case {
        const char* host;
        const char* expected;
    };
    // In a short form the last part fills all remaining bytes: the 1 in 127.1 covers 24 bits and
    // gives 0.0.1. A 0x prefix marks hexadecimal, so 0x7f is 127.
    const Case cases[] = {
        {"127.0.0.1", "127.0.0.1"},
        {"127.1", "127.0.0.1"},
        {"0x7f.0.0.2", "127.0.0.2"},
        {"localhost", "127.0.0.1"},
        // Equal to inet_addr's failure value, so it is looked up as a name, which still finds it.
        {"255.255.255.255", "255.255.255.255"},
    };
    for (const Case& c : cases) {
        std::uint32_t address = 0;
        ASSERT_TRUE(corvelin::ResolveIPv4(c.host, address)) << c.host;
        EXPECT_EQ(Dotted(address), c.expected) << c.host;
    }
}

TEST(SocketResolveTest, UnresolvableNameSetsInvalidArgument) {
    for (const char* host : {"no-such-host.invalid", "", "a..b"}) {
        WSASetLastError(0);
        // The 7 is a marker: finding it afterwards shows that a failed lookup leaves the output
        // untouched.
        std::uint32_t address = 7;
        EXPECT_FALSE(corvelin::ResolveIPv4(host, address)) << host;
        EXPECT_EQ(WSAGetLastError(), WSAEINVAL) << host;
        EXPECT_EQ(address, 7u) << host;
    }
}

TEST(SocketConnectTest, ConnectsToDottedAddressUsingOnlyLowSixteenPortBits) {
    CListener listener;
    // With a listener on port 40000 the values are 40000, 105536 and -25536; the low sixteen bits
    // of each are 40000.
    for (int port : {listener.Port(), listener.Port() + 65536, listener.Port() - 65536}) {
        CSocket socket;
        ASSERT_TRUE(socket.Create());
        ASSERT_TRUE(socket.Connect("127.0.0.1", port, nullptr)) << port;
        int accepted = listener.Accept(5000);
        EXPECT_GE(accepted, 0) << port;
        close(accepted);
    }
}

TEST(SocketConnectTest, BindsToTheLocalAddressWhenOneIsGiven) {
    CListener listener;
    struct Case {
        const char* local;
        const char* peer;
    };
    // An empty local address means no bind, exactly like a null one.
    const Case cases[] = {{"127.0.0.2", "127.0.0.2"}, {"", "127.0.0.1"}, {nullptr, "127.0.0.1"}};
    for (const Case& c : cases) {
        CSocket socket;
        ASSERT_TRUE(socket.Create());
        ASSERT_TRUE(socket.Connect("127.0.0.1", listener.Port(), c.local));
        std::string peer;
        int accepted = listener.Accept(5000, &peer);
        ASSERT_GE(accepted, 0);
        EXPECT_EQ(peer, c.peer);
        close(accepted);
    }
}

TEST(SocketConnectTest, UnresolvableNamesFailBeforeAnyConnectionAttempt) {
    CListener listener;
    struct Case {
        const char* host;
        const char* local;
    };
    // A bad local address fails before the (good) server address is looked at.
    const Case cases[] = {{"no-such-host.invalid", nullptr}, {"127.0.0.1", "no-such-host.invalid"}};
    for (const Case& c : cases) {
        CSocket socket;
        ASSERT_TRUE(socket.Create());
        WSASetLastError(0);
        EXPECT_FALSE(socket.Connect(c.host, listener.Port(), c.local));
        EXPECT_EQ(WSAGetLastError(), WSAEINVAL);
        EXPECT_FALSE(IsConnected(socket));
        // No wait is needed: Connect has returned, so a connection it had made would already be
        // queued.
        EXPECT_LT(listener.Accept(0), 0);
    }
}

TEST(SocketConnectTest, RefusedConnectionReportsItsSocketError) {
    const corvelin::test::CLoopbackPort refusing(corvelin::test::CLoopbackPort::EKind::Refusing);
    ASSERT_NE(refusing.Port(), 0);
    CSocket socket;
    ASSERT_TRUE(socket.Create());
    EXPECT_FALSE(socket.Connect("127.0.0.1", refusing.Port(), nullptr));
    EXPECT_EQ(WSAGetLastError(), WSAECONNREFUSED);
}

// A connected pair: the client CSocket and the server's accepted descriptor.
class SocketPairTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_client.Create());
        ASSERT_TRUE(m_client.Connect("127.0.0.1", m_listener.Port(), nullptr));
        m_server = m_listener.Accept(5000);
        ASSERT_GE(m_server, 0);
    }
    void TearDown() override {
        // Tests that close the server end themselves set it to -1, so the descriptor is not closed
        // a second time here.
        if (m_server >= 0) {
            close(m_server);
        }
    }

    CListener m_listener;
    CSocket m_client;
    int m_server = -1;
};

TEST_F(SocketPairTest, ReadabilityFollowsDataAndThePeersClose) {
    // The flag starts at the opposite of the expected result, which shows that the call really
    // writes it.
    bool readable = true;
    ASSERT_TRUE(m_client.IsReadable(readable));
    EXPECT_FALSE(readable);

    ASSERT_EQ(send(m_server, "250 OK\r\n", 8, 0), 8);
    readable = false;
    ASSERT_TRUE(m_client.WaitReadable(5000, readable));
    EXPECT_TRUE(readable);
    char buffer[64] = {};
    EXPECT_EQ(m_client.Receive(buffer, sizeof buffer), 8);
    EXPECT_STREQ(buffer, "250 OK\r\n");

    close(m_server);
    m_server = -1;
    // The peer's close counts as readable, and the Receive that follows returns 0 rather than an
    // error.
    readable = false;
    ASSERT_TRUE(m_client.WaitReadable(5000, readable));
    EXPECT_TRUE(readable);
    EXPECT_EQ(m_client.Receive(buffer, sizeof buffer), 0);
}

// The byte comes after 50 ms; a wait that ran its whole 20 s would fail the bound.
TEST_F(SocketPairTest, WaitEndsAsSoonAsDataArrives) {
    std::thread writer([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        send(m_server, "x", 1, 0);
    });
    bool readable = false;
    const auto started = std::chrono::steady_clock::now();
    ASSERT_TRUE(m_client.WaitReadable(20000, readable));
    const auto waited = std::chrono::steady_clock::now() - started;
    writer.join();
    EXPECT_TRUE(readable);
    EXPECT_LT(waited, std::chrono::seconds(10));
}

TEST_F(SocketPairTest, SendAllWritesLargeBuffersWhole) {
    std::vector<char> data(8 * 1024 * 1024);
    for (std::size_t i = 0; i < data.size(); ++i) {
        // The pattern repeats every 251 bytes, which does not divide the usual power-of-two block
        // sizes. Byte 0 is 0 but byte 65536 is 12, so a lost or swapped block shows up in the
        // comparison.
        data[i] = static_cast<char>(i * 131 % 251);
    }
    std::vector<char> received;
    // Reads while SendAll writes; with nobody reading, the send could stall once the socket
    // buffers are full. Ten seconds without data end the thread, so the join returns and the
    // comparison fails.
    std::thread reader([this, &received, &data] {
        char buffer[65536];
        while (received.size() < data.size()) {
            pollfd entry{m_server, POLLIN, 0};
            if (poll(&entry, 1, 10000) <= 0) {
                return;
            }
            ssize_t count = recv(m_server, buffer, sizeof buffer, 0);
            if (count <= 0) {
                return;
            }
            received.insert(received.end(), buffer, buffer + count);
        }
    });
    EXPECT_TRUE(m_client.SendAll(data.data(), data.size()));
    // The join must come before received is read, as no lock guards it.
    reader.join();
    // Compared as a bool so that a mismatch does not print megabytes.
    EXPECT_TRUE(received == data);
}

TEST_F(SocketPairTest, SendingToAClosedPeerFailsWithoutSignal) {
    close(m_server);
    m_server = -1;
    bool failed = false;
    // The first writes may still be accepted locally; the peer's reset then fails the next.
    for (int i = 0; i < 200 && !failed; ++i) {
        // An unhandled SIGPIPE would end the whole test process, so getting past this loop is
        // itself part of the check. The tries span about one second at most, 200 times 5 ms.
        failed = !m_client.SendAll("DATA\r\n", 6);
        if (!failed) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    ASSERT_TRUE(failed);
    // Linux may fail such a write with EPIPE as well as ECONNRESET; the caller is to see
    // WSAECONNRESET.
    EXPECT_EQ(WSAGetLastError(), WSAECONNRESET);
}

TEST(SocketLifetimeTest, CloseIsIdempotentAndDestructionCloses) {
    int handle = -1;
    {
        CSocket socket;
        socket.Close();
        EXPECT_FALSE(socket.IsOpen());
        ASSERT_TRUE(socket.Create());
        handle = socket.Handle();
        EXPECT_NE(fcntl(handle, F_GETFD), -1);
    }
    // This runs before another socket is created, because a new descriptor could take the same
    // number and look like the old one still open.
    EXPECT_EQ(fcntl(handle, F_GETFD), -1);

    CSocket closed;
    bool readable = true;
    EXPECT_FALSE(closed.IsReadable(readable));
    // A failed call leaves the flag as it was.
    EXPECT_TRUE(readable);
    EXPECT_FALSE(closed.SendAll("x", 1));
}

TEST(SocketLifetimeTest, LocalHostNameIsTheSystemsName) {
    char name[256] = {};
    // The last byte is held back as a terminator, since gethostname need not write one when it
    // truncates.
    ASSERT_EQ(gethostname(name, sizeof name - 1), 0);
    EXPECT_EQ(corvelin::LocalHostName(), name);
}

// A name of the longest length the system allows (64 bytes) is reported whole. The child
// process gets a host name of its own, so the machine's name stays untouched.
TEST(SocketLifetimeTest, LocalHostNameOfTheLongestLength) {
    const std::string longest(HOST_NAME_MAX, 'h');
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The order matters: sethostname runs only once unshare has succeeded, otherwise it would
        // rename the machine. Unshare usually needs privileges, hence the separate code 77 for a
        // skip.
        if (unshare(CLONE_NEWUTS) != 0 || sethostname(longest.data(), longest.size()) != 0) {
            _exit(77);
        }
        // The exit code carries the result, because a failed expectation in the child would not
        // reach the parent. _exit also skips the exit handlers and buffered output inherited from
        // the parent.
        _exit(corvelin::LocalHostName() == longest ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // WEXITSTATUS means something only after a normal exit, not after a signal.
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77) {
        GTEST_SKIP() << "no private host name here";
    }
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
