// corvelin imap against a private Dovecot IMAP (Debian's dovecot-imapd): a whole session of the
// actions, names and search texts beyond ASCII included, and the usage it refuses; and against
// the scripted server, a server that stops answering.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "tests/support/DovecotServer.h"
#include "tests/support/LoopbackPort.h"
#include "tests/support/ScriptedServer.h"
#include "tests/tools/corvelin/CliTest.h"

namespace corvelin::test {
namespace {

using ::testing::HasSubstr;

// Beyond ASCII: the object takes characters, so the command line's UTF-8 must reach it decoded.
const std::string PASSWORD = "p\xC3\xB6p pass";
const std::string STORED =
    "From: a@example.test\r\nSubject: Gr\xC3\xBC\xC3\x9F"
    "e\r\n\r\nhello\r\n";

class ImapCommandTest : public CCliTest {
protected:
    void SetUp() override {
        CCliTest::SetUp();
        CDovecotServer::SListener listener;
        listener.service = "imap";
        ASSERT_TRUE(m_dovecot.Start(listener)) << m_dovecot.Error();
    }
    SProgramRun Imap(std::vector<std::string> more) {
        std::vector<std::string> args = {
            "imap", "--server", At(m_dovecot.Port()), "--user", "ann", "--timeout", "10000"};
        args.insert(args.end(), more.begin(), more.end());
        return Run(args, WithVariable("CORVELIN_PASSWORD", PASSWORD));
    }

    CDovecotServer m_dovecot{"ann", PASSWORD};
};

TEST_F(ImapCommandTest, StoresFindsReadsFlagsMovesAndDeletes) {
    const std::string file = PathOf("stored.eml");
    WriteFile(file, STORED);
    const struct {
        std::vector<std::string> args;
        std::string out;
    } steps[] = {
        {{"list"}, "Sent\nTrash\nArchive\nINBOX\n"},
        {{"append", file, "--flags", "\\Seen"}, "stored " + file + " in INBOX\n"},
        {{"search", "SUBJECT",
          "gr\xC3\xBC\xC3\x9F"
          "e"},
         "1\n"},
        {{"search", "UNSEEN"}, ""},
        {{"get", "1"}, STORED},
        {{"flag", "1", "\\Seen", "--remove"}, "1 \n"},
        {{"move", "1", "Archive"}, "moved 1 to Archive\n"},
        {{"--mailbox", "Archive", "search", "ALL"}, "1\n"},
        {{"--mailbox", "Archive", "delete", "1"}, "deleted 1\n"},
        {{"--mailbox", "Archive", "wait", "200"}, "-1\n"},
    };
    for (const auto& step : steps) {
        const SProgramRun run = Imap(step.args);
        EXPECT_EQ(run.exitCode, 0) << step.args[0] << ": " << run.err;
        EXPECT_EQ(run.out, step.out) << step.args[0];
    }
    const SProgramRun select = Imap({"--mailbox", "Archive", "select"});
    EXPECT_THAT(select.out, HasSubstr("Archive: 0 messages, UIDVALIDITY "));
}

// The account fills in the server, user and password; a key with the "imap." prefix serves imap
// only, over the default account's key for every command.
TEST_F(ImapCommandTest, AccountsFillInTheCommandLine) {
    // The shared key names a port that refuses, so only the imap. key can make the run succeed.
    const CLoopbackPort refusing(CLoopbackPort::EKind::Refusing);
    ASSERT_NE(refusing.Port(), 0);
    const std::string accounts = PathOf("accounts");
    WriteFile(accounts, "[default]\nserver = " + At(refusing.Port()) + "\nimap.server = " +
                            At(m_dovecot.Port()) + "\nuser = ann\npasswordenv = MAILBOX_SECRET\n");
    chmod(accounts.c_str(), 0600);
    const SProgramRun run =
        Run({"imap", "--config", accounts, "select"}, WithVariable("MAILBOX_SECRET", PASSWORD));
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_THAT(run.out, HasSubstr("INBOX: 0 messages, UIDVALIDITY "));
}

TEST_F(ImapCommandTest, FailuresSayWhy) {
    const SProgramRun missing = Imap({"--mailbox", "Nope", "select"});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_THAT(missing.err, HasSubstr("corvelin imap: SelectMailbox failed! A0002 NO"));
    const struct {
        std::vector<std::string> args;
        const char* err;
    } usage[] = {
        {{"bogus"}, "unknown action \"bogus\""},
        {{"get"}, "wrong number of operands for \"get\""},
        {{"get", "x"}, "\"x\" is no UID"},
        {{"--security", "ssl", "list"}, "--security takes none, starttls or tls, not \"ssl\""},
    };
    for (const auto& row : usage) {
        const SProgramRun run = Imap(row.args);
        EXPECT_EQ(run.exitCode, 2) << row.err;
        EXPECT_THAT(run.err, HasSubstr(row.err));
        EXPECT_EQ(run.out, "");
    }
}

// Responses Dovecot does not give, from the scripted server: after the login it says nothing
// more, or closes. Without a response the object's text ends at "failed!", and the clock tells
// a time-out from a connection that ended.
using ImapCommandScriptedTest = CCliTest;

TEST_F(ImapCommandScriptedTest, NoResponseIsATimeOutOrAnEndedConnection) {
    const struct {
        const char* name;
        bool silent;
        int exitCode;
        std::string error;
    } rows[] = {
        {"silent", true, 7, "corvelin imap: time-out after 1 s: GetMailboxCount failed!\n"},
        {"closed", false, 1,
         "corvelin imap: no response (the connection ended): GetMailboxCount failed!\n"},
    };
    for (const auto& row : rows) {
        CScriptedServer server;
        server.Send("* OK [CAPABILITY IMAP4rev1] ready\r\n")
            .Expect("A0001 LOGIN ann \"pw\"\r\n")
            .Send("A0001 OK [CAPABILITY IMAP4rev1] in\r\n")
            .Expect("A0002 LIST \"\" *\r\n");
        if (row.silent) {
            server.Hold(5000);
        } else {
            server.Close();
        }
        server.Start();
        const SProgramRun run = CCorvelinProgram::Run(
            {"imap", "--server", At(server.Port()), "--user", "ann", "--timeout", "1000", "list"},
            WithVariable("CORVELIN_PASSWORD", "pw"));
        server.Finish();
        EXPECT_THAT(server.Problems(), ::testing::IsEmpty()) << row.name;
        EXPECT_EQ(run.exitCode, row.exitCode) << row.name;
        EXPECT_EQ(run.err, row.error) << row.name;
        EXPECT_EQ(run.out, "") << row.name;
    }
}

}  // namespace
}  // namespace corvelin::test
