// corvelin mx against a real name server (dnsmasq) serving the test zone.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/support/DnsServer.h"
#include "tests/support/MXTestZone.h"
#include "tests/support/Maildir.h"
#include "tests/support/ServerProcess.h"
#include "tests/tools/corvelin/CliTest.h"

namespace corvelin::test {
namespace {

using ::testing::HasSubstr;

// The client's port of a delivery's envelope record ("peer_port": N), which tells connections
// apart.
std::string PeerPort(const CMaildir::Delivery& delivery) {
    const std::size_t at = delivery.envelope.find("\"peer_port\": ");
    return at == std::string::npos ? "" : delivery.envelope.substr(at + 13, 5);
}

class MxCommandTest : public CCliTest {
protected:
    void SetUp() override {
        CCliTest::SetUp();
        // Two domains whose exchanger is this machine, for deliveries to a test server.
        std::vector<std::string> records = MXTestZone();
        records.push_back("--mx-host=one.test.invalid,localhost,10");
        records.push_back("--mx-host=two.test.invalid,localhost,10");
        ASSERT_TRUE(m_dns.Start(records)) << m_dns.Error();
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

// send --mx asks for the recipients' domain's exchanger and connects to it on port 25, where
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
    };
    ExpectFailures(rows, options);
}

// send --mx delivers to each recipient domain's exchanger, one connection a domain with that
// domain's recipients, the message the same for all; a domain without an exchanger is told of
// and the others still get theirs. Several domains need ISMTPEnvelope: a component without it
// refuses them before anything is sent. The exchangers are "localhost", on the server's port.
TEST_F(MxCommandTest, OneConnectionARecipientDomain) {
    CServerProcess server;
    ASSERT_TRUE(server.Start("smtp_server.py", {PathOf("mail"), "--size-limit", "100000"}))
        << server.Error();
    const std::string at = "localhost:" + std::to_string(server.Port());
    const SProgramOptions options = WithVariable("CORVELIN_DNS_SERVER", m_dns.Address());
    const auto send = [&](std::vector<std::string> recipients) {
        std::vector<std::string> args = {
            "send",   "--mx",     "--port", std::to_string(server.Port()),
            "--from", "a@x.test", "--text", "hi"};
        args.insert(args.end(), recipients.begin(), recipients.end());
        return args;
    };
    SProgramRun run = Run(send({"--to", "ann@one.test.invalid"}), options);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "sent to " + at + "\n");

    run = Run(send({"--to", "ann@one.test.invalid, bob@two.test.invalid", "--cc",
                    "Cy <cy@ONE.test.invalid>"}),
              options);
    if (!HasOrRefused("Corvelin.SMTP", "EnvelopeRecipients", run,
                      "corvelin send: --mx sends to one domain's exchanger: give recipients of one "
                      "domain")) {
        EXPECT_EQ(CMaildir::Read(PathOf("mail")).size(), 1u);
        return;
    }
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out,
              "sent to " + at + " for one.test.invalid\nsent to " + at + " for two.test.invalid\n");
    run = Run(send({"--to", "bob@two.test.invalid", "--to", "x@nomx.test.invalid"}), options);
    EXPECT_EQ(run.exitCode, 3);
    EXPECT_EQ(run.out, "sent to " + at + " for two.test.invalid\n");
    EXPECT_EQ(run.err,
              "corvelin send: nomx.test.invalid: host not found: no mail exchanger for "
              "nomx.test.invalid\ncorvelin send: not delivered to nomx.test.invalid (1 of 2 "
              "domains)\n");

    const auto delivered = CMaildir::Read(PathOf("mail"));
    ASSERT_EQ(delivered.size(), 4u);
    EXPECT_THAT(delivered[1].envelope,
                HasSubstr("\"to\": [\"ann@one.test.invalid\", \"cy@ONE.test.invalid\"]"));
    EXPECT_THAT(delivered[2].envelope, HasSubstr("\"to\": [\"bob@two.test.invalid\"]"));
    EXPECT_NE(PeerPort(delivered[1]), PeerPort(delivered[2]));
    EXPECT_EQ(delivered[1].message, delivered[2].message);
    EXPECT_THAT(delivered[2].message, HasSubstr("ann@one.test.invalid"));
    EXPECT_THAT(delivered[3].envelope, HasSubstr("\"to\": [\"bob@two.test.invalid\"]"));
}

}  // namespace
}  // namespace corvelin::test
