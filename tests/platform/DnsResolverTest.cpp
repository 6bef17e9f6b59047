#include "platform/DnsResolver.h"

#include <arpa/inet.h>
#include <arpa/nameser.h>
#include <netinet/in.h>
#include <resolv.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "tests/support/DnsServer.h"
#include "tests/support/MXTestZone.h"

namespace {

using corvelin::CDnsRecord;
using corvelin::CDnsResolver;
using corvelin::test::CDnsServer;

// "MX 10 host", "CNAME host" or "TYPE n", joined by "; ".
std::string Describe(const std::vector<CDnsRecord>& records) {
    std::string text;
    for (const CDnsRecord& record : records) {
        text += text.empty() ? "" : "; ";
        if (record.m_type == ns_t_mx) {
            text += "MX " + std::to_string(record.m_preference) + " " + record.m_host;
        } else if (record.m_type == ns_t_cname) {
            text += "CNAME " + record.m_host;
        } else {
            text += "TYPE " + std::to_string(record.m_type);
        }
    }
    return text;
}

std::string Dotted(std::uint32_t address) {
    char text[INET_ADDRSTRLEN] = "";
    inet_ntop(AF_INET, &address, text, sizeof text);
    return text;
}

class DnsResolverTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_server.Start(corvelin::test::MXTestZone())) << m_server.Error();
    }

    CDnsServer m_server;
};

// Every record of the answer section, in the server's order, with its type: choosing among them
// is the caller's business.
TEST_F(DnsResolverTest, AnswersKeepTheServersOrderAndEveryType) {
    struct Case {
        const char* domain;
        const char* records;
    } const cases[] = {
        {"many.test.invalid",
         "MX 30 third.test.invalid; MX 10 primary.test.invalid; MX 20 backup.test.invalid"},
        {"tie.test.invalid",
         "MX 50 high.test.invalid; MX 10 tieb.test.invalid; MX 10 tiea.test.invalid"},
        {"alias.test.invalid",
         "CNAME many.test.invalid; MX 30 third.test.invalid; MX 10 primary.test.invalid; "
         "MX 20 backup.test.invalid"},
        {"alias2.test.invalid", "CNAME nomx.test.invalid"},
        {"unk.test.invalid", "MX 10 UNK"},
        {"null.test.invalid", "MX 0 "},
        {"b@two.test.invalid", "MX 10 at.test.invalid"},
    };
    CDnsResolver resolver(m_server.Address());
    for (const Case& c : cases) {
        std::vector<CDnsRecord> answers;
        EXPECT_TRUE(resolver.QueryMX(c.domain, answers)) << c.domain;
        EXPECT_EQ(Describe(answers), c.records) << c.domain;
        EXPECT_EQ(m_server.Queries(c.domain), 1) << c.domain;
    }
}

// No records, an error code, or a record too short for its type: nothing is returned, and
// whatever the caller's list held is gone.
TEST_F(DnsResolverTest, FailedQuestionsLeaveNoRecords) {
    CDnsResolver resolver(m_server.Address());
    for (const char* domain :
         {"nomx.test.invalid", "unknown.test.invalid", "broken.test.invalid"}) {
        std::vector<CDnsRecord> answers(1);
        EXPECT_FALSE(resolver.QueryMX(domain, answers)) << domain;
        EXPECT_TRUE(answers.empty()) << domain;
        EXPECT_EQ(m_server.Queries(domain), 1) << domain;
    }
}

// With a server set, the address question goes to that server too; a dotted text needs none.
TEST_F(DnsResolverTest, AddressesComeFromTheSameServer) {
    struct Case {
        const char* host;
        const char* address;  // nullptr: no address
        int queries;
    } const cases[] = {
        {"primary.test.invalid", "127.0.0.7", 1},
        {"www.test.invalid", "127.0.0.7", 1},  // the CNAME comes first in the answer
        {"nomx.test.invalid", "127.0.0.20", 1},
        {"lonely.test.invalid", nullptr, 1},
        {"127.0.0.5", "127.0.0.5", 0},
    };
    CDnsResolver resolver(m_server.Address());
    for (const Case& c : cases) {
        std::uint32_t address = 0;
        bool found = resolver.ResolveHostIPv4(c.host, address);
        EXPECT_EQ(found, c.address != nullptr) << c.host;
        if (found && c.address != nullptr) {
            EXPECT_EQ(Dotted(address), c.address) << c.host;
        }
        EXPECT_EQ(m_server.Queries(c.host), c.queries) << c.host;
    }
}

// A setting that does not name exactly one port is refused, not read as some other port that
// happens to be this server's.
TEST_F(DnsResolverTest, OnlyAWellFormedSettingReachesTheServer) {
    std::string port = std::to_string(m_server.Port());
    struct Case {
        std::string setting;
        bool reaches;
    } const cases[] = {
        {"127.0.0.1:" + port, true},
        {"127.0.0.1:" + std::to_string(m_server.Port() + 65536), false},
        {"127.0.0.1:" + port + "x", false},
        {"127.0.0.1:" + port + ":" + port, false},
        {":" + port, false},
        {"127.0.0.1:", false},
    };
    for (const Case& c : cases) {
        int before = m_server.Queries("many.test.invalid");
        std::vector<CDnsRecord> answers;
        EXPECT_EQ(CDnsResolver(c.setting).QueryMX("many.test.invalid", answers), c.reaches)
            << c.setting;
        EXPECT_EQ(m_server.Queries("many.test.invalid") - before, c.reaches ? 1 : 0) << c.setting;
    }
}

// A server that takes the question and never answers: the call gives up within the time-out and
// the attempts of the resolver's own configuration (ctest runs this with RES_OPTIONS set low).
TEST(DnsResolverTimeoutTest, ASilentServerFailsWithinTheResolversOwnLimits) {
    struct __res_state state {};
    ASSERT_EQ(res_ninit(&state), 0);
    auto limit = std::chrono::seconds(state.retrans * state.retry);
    res_nclose(&state);

    int silent = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(bind(silent, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(getsockname(silent, reinterpret_cast<sockaddr*>(&address), &length), 0);

    CDnsResolver resolver("127.0.0.1:" + std::to_string(ntohs(address.sin_port)));
    std::vector<CDnsRecord> answers;
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(resolver.QueryMX("many.test.invalid", answers));
    auto waited = std::chrono::steady_clock::now() - start;
    unsigned char question[512];
    EXPECT_GT(recv(silent, question, sizeof question, MSG_DONTWAIT), 0) << "no question arrived";
    close(silent);
    EXPECT_LT(waited, limit + std::chrono::seconds(2));
}

}  // namespace
