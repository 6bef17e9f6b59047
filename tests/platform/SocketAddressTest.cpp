// IPv6 and the address list: literals of both families, names with several addresses (through
// a resolver that stands in for DNS), and a local address that binds only its own family.
#include "platform/SocketAddress.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/LastError.h"
#include "platform/Socket.h"
#include "tests/support/ScriptedServer.h"

namespace {

using corvelin::CSocket;
using corvelin::SSocketAddress;

// A listener on a loopback address of either family; port 0 picks a free port.
class CLoopbackListener {
public:
    CLoopbackListener(const char* address, int port) {
        std::vector<SSocketAddress> self;
        if (!corvelin::ResolveHostAddresses(address, port, self)) {
            return;
        }
        m_fd = socket(self[0].Family(), SOCK_STREAM | SOCK_CLOEXEC, 0);
        int on = 1;
        if (self[0].Family() == AF_INET6) {
            setsockopt(m_fd, IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on);
        }
        if (bind(m_fd, self[0].Raw(), self[0].length) != 0 || listen(m_fd, 4) != 0) {
            close(m_fd);
            m_fd = -1;
            return;
        }
        sockaddr_storage bound{};
        socklen_t size = sizeof bound;
        getsockname(m_fd, reinterpret_cast<sockaddr*>(&bound), &size);
        m_port =
            ntohs(bound.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port
                                              : reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
    }
    ~CLoopbackListener() {
        if (m_fd >= 0) {
            close(m_fd);
        }
    }
    bool Listening() const { return m_fd >= 0; }
    int Port() const { return m_port; }
    // Accepts one connection within waitMs; the peer's address text, or "" when none came.
    std::string AcceptPeer(int waitMs) {
        pollfd entry{m_fd, POLLIN, 0};
        if (poll(&entry, 1, waitMs) <= 0) {
            return "";
        }
        SSocketAddress peer;
        peer.length = sizeof peer.storage;
        int fd = accept(m_fd, reinterpret_cast<sockaddr*>(&peer.storage), &peer.length);
        close(fd);
        return peer.Text();
    }

private:
    int m_fd = -1;
    int m_port = 0;
};

// The stand-in resolver: "dual.invalid" names the addresses in g_answer, in that order.
std::vector<std::string> g_answer;
bool AnswerFromList(const char* name, std::vector<SSocketAddress>& addresses) {
    if (std::strcmp(name, "dual.invalid") != 0) {
        return false;
    }
    for (const std::string& text : g_answer) {
        std::vector<SSocketAddress> one;
        corvelin::ResolveHostAddresses(text.c_str(), 0, one);
        addresses.insert(addresses.end(), one.begin(), one.end());
    }
    return true;
}

class ResolverSeam : public ::testing::Test {
protected:
    void SetUp() override { m_previous = corvelin::SetHostResolver(AnswerFromList); }
    void TearDown() override { corvelin::SetHostResolver(m_previous); }
    corvelin::HostResolver m_previous = nullptr;
};

TEST(SocketAddressTest, LiteralsOfBothFamiliesNeedNoLookup) {
    const struct {
        const char* host;
        int family;
        const char* text;
    } cases[] = {
        {"::1", AF_INET6, "::1"},
        {"[::1]", AF_INET6, "::1"},
        {"[0:0::1]", AF_INET6, "::1"},
        {"127.1", AF_INET, "127.0.0.1"},
        {"0x7f.0.0.2", AF_INET, "127.0.0.2"},
    };
    // A resolver that knows nothing proves that no literal is looked up as a name.
    corvelin::HostResolver previous =
        corvelin::SetHostResolver([](const char*, std::vector<SSocketAddress>&) { return false; });
    for (const auto& c : cases) {
        std::vector<SSocketAddress> addresses;
        ASSERT_TRUE(corvelin::ResolveHostAddresses(c.host, 25, addresses)) << c.host;
        ASSERT_EQ(addresses.size(), 1u) << c.host;
        EXPECT_EQ(addresses[0].Family(), c.family) << c.host;
        EXPECT_EQ(addresses[0].Text(), c.text) << c.host;
    }
    for (const char* host : {"[::1", "[127.0.0.1]", "::g", "no-such-host.invalid"}) {
        std::vector<SSocketAddress> addresses;
        WSASetLastError(0);
        EXPECT_FALSE(corvelin::ResolveHostAddresses(host, 25, addresses)) << host;
        EXPECT_EQ(WSAGetLastError(), WSAEINVAL) << host;
    }
    corvelin::SetHostResolver(previous);
}

TEST(SocketAddressTest, ConnectsToIPv6Literals) {
    CLoopbackListener listener("::1", 0);
    if (!listener.Listening()) {
        GTEST_SKIP() << "no IPv6 loopback here";
    }
    for (const char* host : {"::1", "[::1]"}) {
        CSocket socket;
        ASSERT_TRUE(socket.Create());
        ASSERT_TRUE(socket.Connect(host, listener.Port(), nullptr, 5000)) << host;
        EXPECT_EQ(listener.AcceptPeer(5000), "::1") << host;
    }
}

// 127.0.0.2 refuses (the listener holds the port on 127.0.0.1 or ::1 only), so the connect
// must go on to the next address, of the same family or the other one.
TEST_F(ResolverSeam, RefusedFirstAddressGivesWayToTheNext) {
    for (const char* good : {"127.0.0.1", "::1"}) {
        CLoopbackListener listener(good, 0);
        if (!listener.Listening()) {
            continue;
        }
        g_answer = {"127.0.0.2", good};
        CSocket socket;
        ASSERT_TRUE(socket.Create());
        ASSERT_TRUE(socket.Connect("dual.invalid", listener.Port(), nullptr, 5000)) << good;
        EXPECT_EQ(listener.AcceptPeer(5000), good);
    }
    g_answer = {"127.0.0.2"};
    CLoopbackListener other("127.0.0.1", 0);
    CSocket socket;
    ASSERT_TRUE(socket.Create());
    EXPECT_FALSE(socket.Connect("dual.invalid", other.Port(), nullptr, 5000));
    EXPECT_EQ(WSAGetLastError(), WSAECONNREFUSED);
}

// A first address that never answers (a listener whose accept queue is full drops the
// handshake, as a host that drops packets does) holds the connect only for its share of the
// time-out: the second address still gets its turn and answers.
TEST_F(ResolverSeam, SilentFirstAddressGivesWayToTheNext) {
    corvelin::test::CScriptedServer silent;
    CLoopbackListener good("::1", silent.Port());
    if (!good.Listening()) {
        GTEST_SKIP() << "no IPv6 loopback, or its port is taken";
    }
    ASSERT_TRUE(silent.FillAcceptQueue());
    g_answer = {"127.0.0.1", "::1"};
    CSocket socket;
    ASSERT_TRUE(socket.Create());
    ASSERT_TRUE(socket.Connect("dual.invalid", silent.Port(), nullptr, 3000));
    EXPECT_EQ(good.AcceptPeer(5000), "::1");
}

// The same port on both loopbacks: the local address decides which family is tried.
TEST_F(ResolverSeam, LocalAddressBindsOnlyItsOwnFamily) {
    CLoopbackListener ipv4("127.0.0.1", 0);
    CLoopbackListener ipv6("::1", ipv4.Port());
    if (!ipv6.Listening()) {
        GTEST_SKIP() << "no IPv6 loopback, or its port is taken";
    }
    g_answer = {"127.0.0.1", "::1"};
    const struct {
        const char* local;
        const char* peer4;
        const char* peer6;
    } cases[] = {
        {nullptr, "127.0.0.1", ""},
        {"::1", "", "::1"},
        {"[::1]", "", "::1"},
        {"127.0.0.3", "127.0.0.3", ""},
    };
    for (const auto& c : cases) {
        CSocket socket;
        ASSERT_TRUE(socket.Create());
        ASSERT_TRUE(socket.Connect("dual.invalid", ipv4.Port(), c.local, 5000));
        EXPECT_EQ(ipv4.AcceptPeer(c.peer4[0] != '\0' ? 5000 : 0), c.peer4);
        EXPECT_EQ(ipv6.AcceptPeer(c.peer6[0] != '\0' ? 5000 : 0), c.peer6);
    }
    // No address of the local address's family: nothing is tried.
    CSocket socket;
    ASSERT_TRUE(socket.Create());
    EXPECT_FALSE(socket.Connect("::1", ipv4.Port(), "127.0.0.1", 5000));
    EXPECT_EQ(WSAGetLastError(), WSAEAFNOSUPPORT);
    EXPECT_EQ(ipv6.AcceptPeer(0), "");
}

}  // namespace
