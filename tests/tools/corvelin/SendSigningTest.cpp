// corvelin send with DKIM: what it saves and what aiosmtpd stores verify with python3-dkim, and
// what cannot be signed is not sent.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "tests/support/DkimKeys.h"
#include "tests/support/Maildir.h"
#include "tests/support/ServerProcess.h"
#include "tests/tools/corvelin/CliTest.h"

namespace corvelin::test {
namespace {

// Signs messages with generated DKIM keys while sending them, then has the saved and the delivered
// copy verified. SetUp needs the keys first and then a server that stores mail in the test's
// folder; SendArgs gives a complete command line to which each test adds its DKIM options. The
// sender's domain is mail.example.test, a subdomain of the example.test that signs, so the tests
// also cover signing by a parent domain.
class SendSigningTest : public CCliTest {
protected:
    void SetUp() override {
        CCliTest::SetUp();
        // The keys were made when the fixture was constructed; here it only shows whether that
        // worked. On failure the test's body is skipped.
        ASSERT_TRUE(m_keys.Made());
        ASSERT_TRUE(m_server.Start("smtp_server.py", {PathOf("mail")})) << m_server.Error();
    }
    std::vector<std::string> SendArgs(const std::vector<std::string>& more) const {
        // The second line of the text starts with a period, which SMTP doubles on the way. The
        // server must undo this exactly, or the signed body would no longer match.
        std::vector<std::string> args = {"send",
                                         "--server",
                                         At(m_server.Port()),
                                         "--from",
                                         "Sam <sam@mail.example.test>",
                                         "--to",
                                         "ann@example.test",
                                         "--subject",
                                         "Signed",
                                         "--text",
                                         "Hello,\n.a line with a period\n",
                                         "--timeout",
                                         "10000"};
        args.insert(args.end(), more.begin(), more.end());
        return args;
    }

    // The base class is constructed before the members, so m_directory can be used in this
    // initializer.
    CDkimKeys m_keys{m_directory};
    CServerProcess m_server;
};

TEST_F(SendSigningTest, SavedAndDeliveredMessagesVerify) {
    const SProgramRun run =
        Run(SendArgs({"--dkim-domain", "example.test", "--dkim-selector", "ed25519", "--dkim-key",
                      m_keys.Key("ed25519"), "--save", "sent.eml"}));
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const auto delivered = CMaildir::Read(PathOf("mail"));
    ASSERT_EQ(delivered.size(), 1u);
    std::ostringstream saved;
    // Binary mode keeps the bytes as they are, which matters because the signature covers them.
    // The unnamed stream lives until the end of this statement, long enough for the copy.
    saved << std::ifstream(PathOf("sent.eml"), std::ios::binary).rdbuf();
    // The signature is the very first field, and its algorithm follows from the ed25519 key.
    EXPECT_THAT(saved.str(), ::testing::StartsWith("DKIM-Signature: v=1; a=ed25519-sha256;"));
    EXPECT_EQ(delivered[0].message, CMaildir::AsDelivered(saved.str()));
    // One verdict for each text, in the order given.
    EXPECT_THAT(m_keys.VerifyTexts({saved.str(), delivered[0].message}),
                ::testing::ElementsAre("pass", "pass"));
}

TEST_F(SendSigningTest, WhatCannotBeSignedIsNotSent) {
    // The first two rows name a key "k" that was never made, so the check that the three options
    // go together has to come before the key is read. The last row gives all three, and the domain
    // fails only when the component composes the message, hence exit code 1 and not 2.
    const std::vector<SFailingRun> rows = {
        {"selector missing", SendArgs({"--dkim-domain", "example.test", "--dkim-key", "k"}), 2,
         "corvelin send: --dkim-domain, --dkim-selector and --dkim-key go together\n"},
        {"key alone", SendArgs({"--dkim-key", "k"}), 2,
         "corvelin send: --dkim-domain, --dkim-selector and --dkim-key go together\n"},
        {"domain not the sender's",
         SendArgs({"--dkim-domain", "other.test", "--dkim-selector", "rsa", "--dkim-key",
                   m_keys.Key("rsa")}),
         1,
         "corvelin send: SendMessage failed.\nCSMTPConnection::ComposeSigned, DKIM signing "
         "failed: DKIMDomain \"other.test\" is neither the From domain \"mail.example.test\" nor "
         "a parent of it\n",
         true},
    };
    ExpectFailures(rows);
    // For the last row this shows that a message that cannot be signed does not go out unsigned.
    EXPECT_TRUE(CMaildir::Read(PathOf("mail")).empty());
}

}  // namespace
}  // namespace corvelin::test
