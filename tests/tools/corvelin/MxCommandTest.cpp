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
        // The base fixture registers the component first, as the runs of the program need it.
        // GoogleTest builds a new fixture for each test, so each starts a name server of its own.
        CCliTest::SetUp();
        ASSERT_TRUE(m_dns.Start(MXTestZone())) << m_dns.Error();
    }
    // Puts the command name in front, so callers pass just its arguments, and points the child at
    // the test's name server.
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
    // The rows place --ip both after and before the name, and pass a mail address where a domain
    // would do. The last expects a host name in spite of --ip.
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

TEST_F(MxCommandTest, NoExchangerIsAMailFailure) {
    // These rows go to Run directly, so they name the command themselves. The last two leave
    // wholeError false, so just the beginning of their error text is compared.
    const std::vector<SFailingRun> rows = {
        {"no MX record",
         {"mx", "nomx.test.invalid"},
         1,
         "corvelin mx: no mail exchanger found for nomx.test.invalid\n",
         true},
        {"unknown domain",
         {"mx", "--ip", "gone.test.invalid"},
         1,
         "corvelin mx: no mail exchanger found for gone.test.invalid\n",
         true},
        {"no domain", {"mx"}, 2, "corvelin mx: give one DOMAIN\n"},
        {"two domains",
         {"mx", "a.test.invalid", "b.test.invalid"},
         2,
         "corvelin mx: give one DOMAIN\n"},
    };
    ExpectFailures(rows, WithVariable("CORVELIN_DNS_SERVER", m_dns.Address()));
    // Exactly one query shows that the program asked this server and did not repeat the question
    // after the negative answer.
    EXPECT_EQ(m_dns.Queries("nomx.test.invalid"), 1);
}

}  // namespace
}  // namespace corvelin::test
