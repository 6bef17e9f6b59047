// corvelin mx against a real name server (dnsmasq) serving the test zone.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/support/DnsServer.h"
#include "tests/support/MXTestZone.h"
#include "tests/tools/corvelin/CliTest.h"

namespace corvelin::test {
namespace {

class MxCommandTest : public CCliTest {
protected:
    void SetUp() override {
        CCliTest::SetUp();
        ASSERT_TRUE(m_dns.Start(MXTestZone())) << m_dns.Error();
    }
    SProgramRun RunMx(const std::vector<std::string>& args) {
        std::vector<std::string> words = {"mx"};
        words.insert(words.end(), args.begin(), args.end());
        return Run(words, WithVariable("CORVELIN_DNS_SERVER", m_dns.Address()));
    }

    CDnsServer m_dns;
};

TEST_F(MxCommandTest, PrintsTheExchangerOrItsAddress) {
    struct Case {
        std::vector<std::string> args;
        std::string out;
    };
    const std::vector<Case> cases = {
        {{"many.test.invalid"}, "primary.test.invalid\n"},
        {{"ann@many.test.invalid", "--ip"}, "127.0.0.7\n"},
        {{"--ip", "noaddr.test.invalid"}, "lonely.test.invalid\n"},
    };
    for (const Case& c : cases) {
        const SProgramRun run = RunMx(c.args);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.out, c.out);
        EXPECT_EQ(run.err, "");
    }
}

TEST_F(MxCommandTest, NoExchangerIsAResolveFailure) {
    const std::vector<SFailingRun> rows = {
        {"no MX record",
         {"mx", "nomx.test.invalid"},
         3,
         "corvelin mx: no mail exchanger found for nomx.test.invalid\n",
         true},
        {"unknown domain",
         {"mx", "--ip", "gone.test.invalid"},
         3,
         "corvelin mx: no mail exchanger found for gone.test.invalid\n",
         true},
        {"no domain", {"mx"}, 2, "corvelin mx: give one DOMAIN\n"},
        {"two domains",
         {"mx", "a.test.invalid", "b.test.invalid"},
         2,
         "corvelin mx: give one DOMAIN\n"},
    };
    ExpectFailures(rows, WithVariable("CORVELIN_DNS_SERVER", m_dns.Address()));
    EXPECT_EQ(m_dns.Queries("nomx.test.invalid"), 1);
}

// send --mx asks for the recipients' one domain's exchanger and connects to it on port 25, where
// nothing listens on the loopback; a domain without one fails before any connection.
TEST_F(MxCommandTest, SendToTheExchangerOfTheRecipientsDomain) {
    const SProgramOptions options = WithVariable("CORVELIN_DNS_SERVER", m_dns.Address());
    const auto send = [](const std::string& to) {
        return std::vector<std::string>{"send", "--mx", "--from", "a@x.test",
                                        "--to", to,     "--text", "hi"};
    };
    SProgramRun run = Run(send("ann@many.test.invalid"), options);
    EXPECT_EQ(run.exitCode, 3) << run.err;
    EXPECT_THAT(run.err, ::testing::HasSubstr("(primary.test.invalid:25)")) << run.err;
    const std::vector<SFailingRun> rows = {
        {"no exchanger", send("bob@nomx.test.invalid"), 3,
         "corvelin send: host not found: no mail exchanger for nomx.test.invalid\n", true},
        {"two domains", send("a@many.test.invalid; b@tie.test.invalid"), 2,
         "corvelin send: --mx sends to one domain's exchanger: give recipients of one domain\n"},
    };
    ExpectFailures(rows, options);
}

}  // namespace
}  // namespace corvelin::test
