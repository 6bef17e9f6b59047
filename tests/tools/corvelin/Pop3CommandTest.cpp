// corvelin pop3 against a private Dovecot (Debian's dovecot-pop3d) and, for replies Dovecot
// does not give, the scripted server.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/support/DovecotServer.h"
#include "tests/support/LoopbackPort.h"
#include "tests/support/ScriptedServer.h"
#include "tests/support/TestText.h"
#include "tests/tools/corvelin/CliTest.h"

namespace corvelin::test {
namespace {

using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

// Runs the pop3 command as a user would and compares its exit status, output and error text. One
// fixture fills a fresh Dovecot mailbox with the three messages below for each test, so a deletion
// in one test does not reach another; the other fixture plays a fixed conversation line by line.
// The messages are kept with LF and compared through WithCRLF, as POP3 sends CRLF. The password
// holds a blank, so it must pass whole through the environment, the terminal and the PASS command.
const std::string PASSWORD = "pop pass";

// The mailbox, with LF line ends as a Maildir holds them. The first has a line that the server
// stuffs with a period; the second an attachment of bytes that are no text.
const std::string PLAIN =
    "From: Ann Example <ann@example.test>\n"
    "To: bob@example.test\n"
    "Subject: Minutes\n"
    "Date: Thu, 26 Jun 2003 10:00:00 +0000\n"
    "X-Priority: 2\n"
    "\n"
    ".a line with a period\n"
    "end\n";
// The base64 part must come out as the bytes of REPORT below, which the test of "get" compares.
const std::string ATTACHED =
    "From: carol@example.test\n"
    "To: ann@example.test\n"
    "Subject: Report\n"
    "MIME-Version: 1.0\n"
    "Content-Type: multipart/mixed; boundary=\"b1\"\n"
    "\n"
    "--b1\n"
    "Content-Type: text/plain; charset=us-ascii\n"
    "\n"
    "See the report.\n"
    "--b1\n"
    "Content-Type: application/octet-stream; name=\"report.bin\"\n"
    "Content-Disposition: attachment; filename=\"report.bin\"\n"
    "Content-Transfer-Encoding: base64\n"
    "\n"
    "AAH/DQouDQplbmQ=\n"
    "--b1--\n";
// The length is given because the first byte is NUL: without it the string would end there and be
// empty. The bytes include CRLF, period, CRLF, which ends a multi-line POP3 reply when sent as it
// is.
const std::string REPORT(std::string("\0\x01\xff\r\n.\r\nend", 11));
const std::string THIRD = "From: eve@example.test\nSubject: Third\n\nthird\n";

// The words of a test come last, so they can hold the action with its operands as well as further
// options.
std::vector<std::string> Pop3Args(int port, const std::vector<std::string>& more) {
    std::vector<std::string> args = {"pop3", "--server",  At(port), "--user",
                                     "ann",  "--timeout", "10000"};
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

// Each test gets its own server and mailbox, holding PLAIN, ATTACHED and THIRD as messages 1, 2
// and 3. The tests go through Pop3, or combine Args and Options themselves where the password or
// the way of running differs.
class Pop3CommandTest : public CCliTest {
protected:
    void SetUp() override {
        CCliTest::SetUp();
        // The order of adding gives the message numbers the tests rely on. The list holds
        // pointers, which avoids copying the texts.
        for (const std::string* message : {&PLAIN, &ATTACHED, &THIRD}) {
            m_dovecot.AddMessage(*message);
        }
        // A fatal failure in SetUp keeps the test body from running, so no test talks to a server
        // that did not start.
        ASSERT_TRUE(m_dovecot.Start()) << m_dovecot.Error();
    }
    std::vector<std::string> Args(const std::vector<std::string>& more) const {
        return Pop3Args(m_dovecot.Port(), more);
    }
    SProgramOptions Options(const std::string& password = PASSWORD) const {
        SProgramOptions options = WithVariable("CORVELIN_PASSWORD", password);
        // The header action prints a date without its zone; a fixed zone keeps the expected text
        // the same on machines set to another one.
        options.environment.emplace_back("TZ", "UTC");
        return options;
    }
    SProgramRun Pop3(const std::vector<std::string>& more) { return Run(Args(more), Options()); }

    // The user must be the one that Pop3Args passes with --user.
    CDovecotServer m_dovecot{"ann", PASSWORD};
};

TEST_F(Pop3CommandTest, ListsSizesAndIds) {
    SProgramRun run = Pop3({"list"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");
    // The sizes count CRLF line ends, but not the extra period that the server puts before the
    // period line of PLAIN in transit.
    EXPECT_EQ(run.out, "1 " + std::to_string(WithCRLF(PLAIN).size()) + "\n2 " +
                           std::to_string(WithCRLF(ATTACHED).size()) + "\n3 " +
                           std::to_string(WithCRLF(THIRD).size()) + "\n");
    // pop3_uidl_format %08Xu%08Xv: the message's IMAP uid, then the folder's validity.
    run = Pop3({"uidl"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // The validity is not known beforehand, so it is read from the first line: the 10 characters
    // "1 00000001" are skipped and the next 8 taken. The comparison below then requires the same 8
    // on all three lines.
    const std::string validity = run.out.substr(std::string("1 00000001").size(), 8);
    EXPECT_EQ(run.out, "1 00000001" + validity + "\n2 00000002" + validity + "\n3 00000003" +
                           validity + "\n");
}

TEST_F(Pop3CommandTest, HeaderPrintsTheFieldsOnly) {
    const SProgramRun run = Pop3({"header", "1"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // PLAIN has no Reply-To field, so the sender is shown there, without the quotes that From
    // gets. Priority comes from X-Priority.
    EXPECT_EQ(run.out,
              "From: \"Ann Example\" <ann@example.test>\n"
              "To: bob@example.test\n"
              "Reply-To: Ann Example <ann@example.test>\n"
              "Subject: Minutes\n"
              "Date: 2003-06-26 10:00:00\n"
              "Priority: 2\n");
}

// Without --save the message goes to standard output as the server holds it, its stuffing
// period taken off again and its last line end kept; --save and --attachments write it and its
// attachments instead.
TEST_F(Pop3CommandTest, GetPrintsOrSavesTheMessageAndItsAttachments) {
    SProgramRun run = Pop3({"get", "1"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");  // no progress line off a terminal
    EXPECT_EQ(run.out, WithCRLF(PLAIN));

    // The names are relative and are looked for below through PathOf, in the test's directory. The
    // test makes no folder "in" itself. The 11 bytes reported are the decoded attachment, not its
    // 16 base64 characters.
    run = Pop3({"get", "2", "--save", "report.eml", "--attachments", "in"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "saved report.eml\nsaved in/report.bin (11 bytes)\n");
    EXPECT_EQ(ReadFile(PathOf("report.eml")), WithCRLF(ATTACHED));
    EXPECT_EQ(ReadFile(PathOf("in/report.bin")), REPORT);
}

// The numbers given are deleted together, and none when one of them is not in the mailbox.
TEST_F(Pop3CommandTest, DeleteRemovesAllTheMessagesOrNone) {
    // A number given twice is deleted once, and the output is in ascending order whatever the
    // order given.
    SProgramRun run = Pop3({"delete", "3", "1", "3"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "deleted 1\ndeleted 3\n");
    // A new session numbers the mailbox afresh, so ATTACHED, once message 2, is now message 1.
    // Number 1 exists and 2 does not, and the listing below shows that 1 was left alone.
    run = Pop3({"delete", "1", "2"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, "corvelin pop3: there is no message 2 (the mailbox holds 1)\n");
    run = Pop3({"list"});
    EXPECT_EQ(run.out, "1 " + std::to_string(WithCRLF(ATTACHED).size()) + "\n");
}

// On a terminal the password is asked for without echo, and a progress line shows while the
// message is retrieved.
TEST_F(Pop3CommandTest, AsksForThePasswordOnATerminalAndShowsProgress) {
    // CORVELIN_PASSWORD is left unset here, unlike in Options, so that the program has to ask.
    SProgramOptions options;
    options.workingDirectory = m_directory;
    const SProgramRun run = CCorvelinProgram::RunOnTerminal(
        Args({"get", "3"}), "Password for ann at 127.0.0.1: ", PASSWORD, options);
    EXPECT_EQ(run.exitCode, 0) << run.out;
    EXPECT_THAT(run.out, HasSubstr("retrieving message 3 (" +
                                   std::to_string(WithCRLF(THIRD).size()) + " bytes) ..."));
    EXPECT_THAT(run.out, HasSubstr("Subject: Third"));
    // Neither an echo of the typed password nor a message of the program may show it.
    EXPECT_THAT(run.out, Not(HasSubstr(PASSWORD)));
}

TEST_F(Pop3CommandTest, FailuresSayWhy) {
    // The object must outlive the runs that use its port: while it holds the port, no other
    // process can take it and answer.
    const CLoopbackPort refusing(CLoopbackPort::EKind::Refusing);
    // The port stays 0 if the socket could not be bound and read back.
    ASSERT_NE(refusing.Port(), 0);
    const std::string usage = "Try \"corvelin pop3 --help\".\n";
    // These rows have a table of their own because the options, and so the wrong password, hold
    // for a whole call of ExpectFailures. The second row never gets as far as a login, so the
    // password does not matter there.
    const std::vector<SFailingRun> mail = {
        {"wrong password", Args({"list"}), 5,
         "corvelin pop3: login refused: Connect failed! -ERR [AUTH] Authentication failed.\n",
         true},
        {"nothing listening", Pop3Args(refusing.Port(), {"list"}), 3,
         "corvelin pop3: no reply from " + At(refusing.Port()) +
             " (refused or closed): Connect failed!\n",
         true},
    };
    ExpectFailures(mail, Options("wrong"));
    // With the right password the first three rows get past the login and fail with status 1; the
    // rest are usage errors with status 2. The rows without server or user write out their words,
    // since Args would supply both.
    const std::vector<SFailingRun> rows = {
        {"no such message", Args({"get", "9"}), 1,
         "corvelin pop3: there is no message 9 (the mailbox holds 3)\n", true},
        {"no such header", Args({"header", "4"}), 1,
         "corvelin pop3: there is no message 4 (the mailbox holds 3)\n", true},
        {"unwritable save", Args({"get", "1", "--save", "no/such/m.eml"}), 1,
         "corvelin pop3: cannot write no/such/m.eml (No such file or directory)\n", true},
        {"no action", Args({}), 2,
         "corvelin pop3: give an ACTION: list, uidl, header, get or delete\n" + usage, true},
        {"unknown action", Args({"stat"}), 2, "corvelin pop3: unknown action \"stat\"\n" + usage,
         true},
        {"get without number", Args({"get"}), 2,
         "corvelin pop3: \"get\" takes one message number N\n"},
        {"list with number", Args({"list", "1"}), 2, "corvelin pop3: \"list\" takes no number\n"},
        {"delete without number", Args({"delete"}), 2,
         "corvelin pop3: \"delete\" takes one or more message numbers\n"},
        {"number zero", Args({"get", "0"}), 2,
         "corvelin pop3: \"0\" is no message number (1, 2, ...)\n"},
        {"number with sign", Args({"delete", "1", "+2"}), 2,
         "corvelin pop3: \"+2\" is no message number (1, 2, ...)\n"},
        {"save with list", Args({"list", "--save", "x"}), 2,
         "corvelin pop3: --save and --attachments go with \"get\"\n"},
        {"password option", Args({"--password", "x", "list"}), 2,
         "corvelin pop3: unknown option --password\n"},
        {"no server",
         {"pop3", "--user", "ann", "list"},
         2,
         "corvelin pop3: --server is required\n"},
        {"no user",
         {"pop3", "--server", "127.0.0.1", "list"},
         2,
         "corvelin pop3: --user is required\n"},
    };
    ExpectFailures(rows, Options());
    // The command line is complete here, so only the password is lacking.
    const std::vector<SFailingRun> noPassword = {
        {"no password", Args({"list"}), 2,
         "corvelin pop3: a password is needed: set CORVELIN_PASSWORD or run on a terminal\n"},
    };
    ExpectFailures(noPassword);
}

// Replies Dovecot does not give, from the scripted server: UIDL and RETR refused, and a DELE
// refused after an earlier one was accepted, whose mark RSET takes back.
class Pop3CommandScriptedTest : public CCliTest {
protected:
    // Logged in, the messages counted, and counted again for the first listing.
    CScriptedServer& LoggedIn() {
        // Each Expect is the exact next line from the program, so an added, dropped or reordered
        // command shows up as a problem. The reference returned lets a test append its own steps
        // to the same script.
        return m_server.Send("+OK ready\r\n")
            .Expect("USER ann\r\n")
            .Send("+OK\r\n")
            .Expect("PASS " + PASSWORD + "\r\n")
            .Send("+OK in\r\n")
            .Expect("STAT\r\n")
            .Send("+OK 2 20\r\n")
            .Expect("STAT\r\n")
            .Send("+OK 2 20\r\n");
    }
    CScriptedServer& Listed() {
        // The two sizes of 10 add up to the 20 that STAT gave. "get" and "delete" ask for this
        // listing, "uidl" does not.
        return LoggedIn().Expect("LIST\r\n").SendMultiLine("+OK", "1 10\r\n2 10\r\n");
    }
    // Call this last in a test: it closes the script with QUIT, which the program must still send
    // after a failure, and only then starts the server. The port is read after Start, and the
    // problems after Finish, when the conversation is over.
    void ExpectFailure(const std::vector<std::string>& more, const std::string& error) {
        m_server.Expect("QUIT\r\n").Send("+OK bye\r\n");
        m_server.Start();
        const SProgramRun run =
            Run(Pop3Args(m_server.Port(), more), WithVariable("CORVELIN_PASSWORD", PASSWORD));
        m_server.Finish();
        EXPECT_THAT(m_server.Problems(), IsEmpty());
        EXPECT_EQ(run.exitCode, 1);
        // A failed action prints nothing to standard output, not even for a part of it that the
        // server had accepted.
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, error);
    }

    CScriptedServer m_server;
};

TEST_F(Pop3CommandScriptedTest, RefusedUidlIsAMailFailure) {
    LoggedIn().Expect("UIDL\r\n").Send("-ERR no ids here\r\n");
    ExpectFailure({"uidl"},
                  "corvelin pop3: cannot read the unique ids of the messages: -ERR no "
                  "ids here\n");
}

TEST_F(Pop3CommandScriptedTest, RefusedRetrieveIsAMailFailure) {
    // Message 2 is in the listing, so the program's own check of the number passes and the refusal
    // comes from the server.
    Listed().Expect("RETR 2\r\n").Send("-ERR message 2 is gone\r\n");
    ExpectFailure({"get", "2"},
                  "corvelin pop3: cannot retrieve message 2: -ERR message 2 is gone\n");
}

TEST_F(Pop3CommandScriptedTest, RefusedDeleteTakesBackTheEarlierOnes) {
    // The program counts again after each DELE, accepted or not: the count falls from 2 to 1 with
    // the first and stays there after the refusal. RSET must come before QUIT, because QUIT is
    // what makes a POP3 server carry out the marked deletions.
    Listed()
        .Expect("DELE 1\r\n")
        .Send("+OK marked\r\n")
        .Expect("STAT\r\n")
        .Send("+OK 1 10\r\n")
        .Expect("DELE 2\r\n")
        .Send("-ERR locked\r\n")
        .Expect("STAT\r\n")
        .Send("+OK 1 10\r\n")
        .Expect("RSET\r\n")
        .Send("+OK\r\n");
    // Although message 1 was marked, no "deleted 1" may appear, so the program can report
    // deletions only once all have been accepted.
    ExpectFailure({"delete", "1", "2"},
                  "corvelin pop3: cannot delete message 2: -ERR locked (nothing was deleted)\n");
}

}  // namespace
}  // namespace corvelin::test
