// --verbose against real servers (Dovecot's IMAP and POP3, aiosmtpd): the protocol trace goes to
// standard error when the command ends, success or failure, after the logout, and no form of
// the password is ever in it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/support/DovecotServer.h"
#include "tests/support/ServerProcess.h"
#include "tests/tools/corvelin/CliTest.h"

namespace corvelin::test {
namespace {

using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

// Runs the imap, pop3 and send commands with --verbose and examines the protocol trace they leave
// on standard error. One test fixes the trace's form and its place in the output, the other
// searches both outputs of many logins for the password and its encoded forms, which it computes
// with Base64. SetUp starts all three servers; ann is the user known to both Dovecot servers and
// bob the one known to the SMTP server, so bob's login is refused by IMAP and POP3 though the
// password is right.
const std::string PASSWORD = "Sesame-7391";

// Takes three bytes at a time as one 24-bit number and writes it as four 6-bit digits, with "="
// where the input ran out. An empty input gives an empty text.
std::string Base64(const std::string& bytes) {
    static const char DIGITS[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::size_t left = bytes.size() - i;
        // The cast to unsigned char comes first, because a negative char would otherwise set all
        // the upper bits of the group.
        unsigned group = static_cast<unsigned>(static_cast<unsigned char>(bytes[i])) << 16;
        if (left > 1) {
            group |= static_cast<unsigned>(static_cast<unsigned char>(bytes[i + 1])) << 8;
        }
        if (left > 2) {
            group |= static_cast<unsigned char>(bytes[i + 2]);
        }
        for (std::size_t k = 0; k < 4; ++k) {
            // With n bytes left, n + 1 digits carry data and the rest is padding. The last group
            // of "Sesame-7391" is "91", so left is 2, the digits for k = 0, 1, 2 are "OTE", and k
            // = 3 gives "=".
            text += k <= left ? DIGITS[(group >> (18 - 6 * k)) & 63] : '=';
        }
    }
    return text;
}

class VerboseTest : public CCliTest {
protected:
    void SetUp() override {
        CCliTest::SetUp();
        CDovecotServer::SListener imap;
        imap.service = "imap";
        ASSERT_TRUE(m_imap.Start(imap)) << m_imap.Error();
        // Started without a listener argument, this server is the one the pop3 command talks to;
        // the one above has its service set to imap.
        ASSERT_TRUE(m_pop3.Start()) << m_pop3.Error();
        ASSERT_TRUE(m_smtp.Start("smtp_server.py",
                                 {PathOf("mail"), "--user", "bob", "--password", PASSWORD}))
            << m_smtp.Error();
    }
    // The further options have to stand before "list", so that is added last. The password goes
    // through the environment, as no option takes it.
    SProgramRun Imap(const std::string& user, std::vector<std::string> more) {
        std::vector<std::string> args = {"imap",   "--verbose", "--server", At(m_imap.Port()),
                                         "--user", user};
        args.insert(args.end(), more.begin(), more.end());
        args.push_back("list");
        return Run(args, WithVariable("CORVELIN_PASSWORD", PASSWORD));
    }

    CDovecotServer m_imap{"ann", PASSWORD};
    CDovecotServer m_pop3{"ann", PASSWORD};
    CServerProcess m_smtp;
};

TEST_F(VerboseTest, TheTraceEndsTheRunSuccessOrFailure) {
    SProgramRun run = Imap("ann", {});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // Standard output has the folder list alone, so a script can read it even with --verbose.
    EXPECT_EQ(run.out, "Sent\nTrash\nArchive\nINBOX\n");
    EXPECT_THAT(run.err,
                StartsWith("connecting to " + At(m_imap.Port()) +
                           " (IMAP, clear text, login LOGIN)\nprotocol trace:\n  S: * OK "));
    // The user name stays readable and only the password is replaced. The tag A0001 shows that
    // LOGIN is the first command the client sends.
    EXPECT_THAT(run.err, HasSubstr("\n  C: A0001 LOGIN ann <hidden>\n  S: A0001 OK "));
    EXPECT_THAT(run.err, HasSubstr("\n  C: A0002 LIST \"\" *\n"));
    EXPECT_THAT(run.err, HasSubstr("\n  C: A0003 LOGOUT\n  S: * BYE "));

    // An unknown user is refused as a wrong password is: the trace, then the failure.
    run = Imap("bob", {"--login", "plain"});
    EXPECT_EQ(run.exitCode, 5) << run.err;
    EXPECT_EQ(run.out, "");
    // The positions of the server's refusal and of the program's own message are kept, to compare
    // their order below.
    const std::size_t refusal = run.err.find("\n  S: A0001 NO [AUTHENTICATIONFAILED]");
    const std::size_t failure = run.err.find("\ncorvelin imap: login refused: ");
    EXPECT_NE(refusal, std::string::npos) << run.err;
    // This check is needed for the comparison after it: npos is the largest size_t, so a message
    // that was not found would still count as coming later.
    EXPECT_NE(failure, std::string::npos) << run.err;
    EXPECT_LT(refusal, failure);
    EXPECT_THAT(run.err, EndsWith("Authentication failed.\n"));

    // POP3's session: its quit is in the trace too.
    run = Run({"pop3", "--verbose", "--server", At(m_pop3.Port()), "--user", "ann", "list"},
              WithVariable("CORVELIN_PASSWORD", PASSWORD));
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_THAT(run.err, HasSubstr("\nprotocol trace:\n  S: +OK "));
    EXPECT_THAT(run.err, HasSubstr("\n  C: USER ann\n  S: +OK"));
    EXPECT_THAT(run.err, HasSubstr("\n  C: PASS <hidden>\n"));
    // Ending on the answer to QUIT shows that the trace is written only after the session is
    // closed.
    EXPECT_THAT(run.err, EndsWith("\n  C: QUIT\n  S: +OK Logging out.\n"));

    // SMTP's: the whole transfer, the message's lines included.
    run = Run({"send", "--verbose", "--server", At(m_smtp.Port()), "--from", "a@x.test", "--to",
               "b@x.test", "--subject", "traced", "--text", "hi"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_THAT(run.err, HasSubstr("\nprotocol trace:\n  S: 220 "));
    EXPECT_THAT(run.err, HasSubstr("\n  C: MAIL FROM:<a@x.test>"));
    EXPECT_THAT(run.err, HasSubstr("\n  C: Subject: traced\n"));
    EXPECT_THAT(run.err, EndsWith("\n  C: QUIT\n  S: 221 Bye\n"));
}

// Every login of every protocol, accepted or refused: the password shows neither as it is nor
// in base64 alone or inside a PLAIN answer, and the trace shows "<hidden>" in its place.
TEST_F(VerboseTest, ThePasswordNeverShows) {
    const std::string imap = At(m_imap.Port());
    const std::string pop3 = At(m_pop3.Port());
    const std::string smtp = At(m_smtp.Port());
    // The server is fixed here, as only SMTP rows use it, while the next helper takes it as an
    // argument to serve both IMAP and POP3.
    const auto send = [&](const std::string& user, const std::string& login) {
        return std::vector<std::string>{"send",     "--server", smtp,     "--user",   user,
                                        "--login",  login,      "--from", "a@x.test", "--to",
                                        "b@x.test", "--text",   "hi",     "--verbose"};
    };
    const auto mailbox = [](const char* command, const std::string& server, const std::string& user,
                            const std::string& login) {
        return std::vector<std::string>{command,   "--server", server,      "--user", user,
                                        "--login", login,      "--verbose", "list"};
    };
    // The user is kept beside the arguments because it is part of the PLAIN answer to search for.
    // Refused rows use a name the server does not know together with the real password, so a
    // failed session has the same secret to hide.
    const struct {
        const char* name;
        std::vector<std::string> args;
        int exitCode;
        std::string user;
    } rows[] = {
        {"imap LOGIN", mailbox("imap", imap, "ann", "user"), 0, "ann"},
        {"imap PLAIN", mailbox("imap", imap, "ann", "plain"), 0, "ann"},
        {"imap refused", mailbox("imap", imap, "bob", "user"), 5, "bob"},
        {"pop3 USER and PASS", mailbox("pop3", pop3, "ann", "user"), 0, "ann"},
        {"pop3 PLAIN", mailbox("pop3", pop3, "ann", "plain"), 0, "ann"},
        {"pop3 refused", mailbox("pop3", pop3, "bob", "user"), 5, "bob"},
        {"smtp LOGIN", send("bob", "login"), 0, "bob"},
        {"smtp PLAIN", send("bob", "plain"), 0, "bob"},
        {"smtp refused", send("eve", "login"), 5, "eve"},
    };
    // Base64 itself is tested first: if it were wrong, the searches below would look for text that
    // could not occur and would pass for nothing.
    ASSERT_EQ(Base64(PASSWORD), "U2DnDD1tHOnaTUG=");
    // A PLAIN answer is NUL, user, NUL, password: 1 + 3 + 1 + 11 = 16 bytes, or 24 digits with
    // padding. The leading NUL is built with a count, since the literal "\0" would convert to an
    // empty string.
    ASSERT_EQ(Base64(std::string(1, '\0') + "ann" + '\0' + PASSWORD), "AGRsxjYWAEBqdJUbLkQ8OM==");
    for (const auto& row : rows) {
        const SProgramRun run = Run(row.args, WithVariable("CORVELIN_PASSWORD", PASSWORD));
        EXPECT_EQ(run.exitCode, row.exitCode) << row.name << ": " << run.err;
        // The PLAIN form needs its own search. In ann's answer the password starts at byte 5,
        // which is not a multiple of three, so its bits fall into other digits than when it is
        // encoded alone.
        for (const std::string& secret :
             {PASSWORD, Base64(PASSWORD),
              Base64(std::string(1, '\0') + row.user + '\0' + PASSWORD)}) {
            EXPECT_THAT(run.err, Not(HasSubstr(secret))) << row.name;
            EXPECT_THAT(run.out, Not(HasSubstr(secret))) << row.name;
        }
        // Without these two checks an empty trace, or one that leaves out the login, would pass
        // the searches above.
        EXPECT_THAT(run.err, HasSubstr("protocol trace:\n")) << row.name;
        EXPECT_THAT(run.err, HasSubstr("<hidden>")) << row.name;
    }
}

}  // namespace
}  // namespace corvelin::test
