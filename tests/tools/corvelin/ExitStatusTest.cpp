// The exit status and the first words of the error text for each class of failure, against
// real servers on loopback: aiosmtpd (clear, and requiring STARTTLS with a certificate of a
// private authority), Dovecot's POP3 and IMAP services, a port that refuses and one that never
// answers.
#include <gtest/gtest.h>

#include "tests/support/DovecotServer.h"
#include "tests/support/LoopbackPort.h"
#include "tests/support/ServerProcess.h"
#include "tests/support/TestCertificates.h"
#include "tests/tools/corvelin/CliTest.h"

namespace corvelin::test {
namespace {

// The two passwords differ from each other and from the one the failure table supplies, so a login
// in that table is refused by either kind of server.
const std::string SMTP_PASSWORD = "smtp pass";
const std::string POP3_PASSWORD = "pop pass";

// Starts the servers and ports that the failures need before each test, and builds the command
// lines for the three commands. The tests add the options that matter to a case and compare exit
// status and text.
class ExitStatusTest : public CCliTest {
protected:
    // The component is registered first. A failed ASSERT ends the set-up with a fatal failure, and
    // GoogleTest then skips the test body, so the tests can rely on the servers having started.
    void SetUp() override {
        CCliTest::SetUp();
        ASSERT_NE(m_refusing.Port(), 0);
        ASSERT_NE(m_silent.Port(), 0);
        // Checked before m_secure starts, which is given the paths of the certificate and key.
        ASSERT_TRUE(m_certificates.Made());
        ASSERT_TRUE(m_clear.Start("smtp_server.py",
                                  {PathOf("clear"), "--user", "bob", "--password", SMTP_PASSWORD}))
            << m_clear.Error();
        // Started without a user, unlike m_clear, so a send to this server needs no login and its
        // outcome depends on TLS.
        ASSERT_TRUE(m_secure.Start("smtp_server.py", {PathOf("secure"), "--tls", "starttls",
                                                      "--cert", m_certificates.Certificate("good"),
                                                      "--key", m_certificates.Key("good")}))
            << m_secure.Error();
        ASSERT_TRUE(m_dovecot.Start()) << m_dovecot.Error();
        CDovecotServer::SListener imap;
        // The service is the one setting changed here; m_dovecot starts with the defaults and
        // answers the pop3 command.
        imap.service = "imap";
        ASSERT_TRUE(m_imap.Start(imap)) << m_imap.Error();
    }
    static std::vector<std::string> Send(const std::string& server, std::vector<std::string> more) {
        std::vector<std::string> args = {"send", "--server", server,   "--from", "a@x.test",
                                         "--to", "b@x.test", "--text", "hello"};
        args.insert(args.end(), more.begin(), more.end());
        return args;
    }
    // The extra options go before the action: {"--tls"} gives "pop3 --server S --user ann --tls
    // list".
    static std::vector<std::string> Pop3(const std::string& server, std::vector<std::string> more) {
        std::vector<std::string> args = {"pop3", "--server", server, "--user", "ann"};
        args.insert(args.end(), more.begin(), more.end());
        args.push_back("list");
        return args;
    }
    // Built in the same way as Pop3. The user ann is the account that both Dovecot servers are
    // created with.
    static std::vector<std::string> Imap(const std::string& server, std::vector<std::string> more) {
        std::vector<std::string> args = {"imap", "--server", server, "--user", "ann"};
        args.insert(args.end(), more.begin(), more.end());
        args.push_back("list");
        return args;
    }

    // m_directory belongs to the base class and is therefore set before this member uses it. The
    // base's private registry also outlives the members declared here.
    CTestCertificates m_certificates{m_directory};
    CServerProcess m_clear;
    CServerProcess m_secure;
    CDovecotServer m_dovecot{"ann", POP3_PASSWORD};
    CDovecotServer m_imap{"ann", POP3_PASSWORD};
    // Both ports are held for the whole test, so one keeps refusing and the other keeps silent
    // while the rows run.
    const CLoopbackPort m_refusing{CLoopbackPort::EKind::Refusing};
    const CLoopbackPort m_silent{CLoopbackPort::EKind::Silent};
};

TEST_F(ExitStatusTest, EachClassOfFailureHasItsStatusAndWords) {
    // These addresses carry the port of this run, so the expected texts below are put together
    // from them and not written out.
    const std::string refused = At(m_refusing.Port());
    const std::string silent = At(m_silent.Port());
    const std::string secure = At(m_secure.Port());
    const std::string imap = At(m_imap.Port());
    // A row that ends in true compares the whole error text; the others compare its beginning and
    // stop before details that may vary. The statuses are 2 for usage, 3 for no connection, 4 for
    // TLS, 5 for login, 6 for a refused recipient or message and 7 for a time-out. The time-out is
    // given in milliseconds, so "--timeout 1000" is reported as 1 s. The send usage row names the
    // refusing port: status 2 in place of 3 shows that the options are checked before a connection
    // is tried.
    const std::vector<SFailingRun> rows = {
        {"smtp connection refused", Send(refused, {}), 3,
         "corvelin send: connection refused (" + refused + "): Connect / Login failed ("},
        {"smtp host not found", Send("mail.nosuch.invalid", {}), 3,
         "corvelin send: host not found (mail.nosuch.invalid:25): Connect / Login failed ("},
        // The port follows the security; a name that does not resolve keeps any server of the
        // machine out of it, and the failure tells where the session was to go.
        {"--tls picks port 465", Send("ports.nosuch.invalid", {"--tls"}), 3,
         "corvelin send: host not found (ports.nosuch.invalid:465): "},
        {"--starttls picks port 587", Send("ports.nosuch.invalid", {"--starttls"}), 3,
         "corvelin send: host not found (ports.nosuch.invalid:587): "},
        {"smtp silent server", Send(silent, {"--timeout", "1000"}), 7,
         "corvelin send: time-out after 1 s: Connect / Login failed ("},
        {"server requires STARTTLS", Send(secure, {}), 4,
         "corvelin send: the server requires TLS first (--starttls): "},
        {"certificate of an unknown authority", Send(secure, {"--starttls"}), 4,
         "corvelin send: TLS failed: Connect / Login failed (CSMTPConnection::StartTLS, TLS "
         "handshake with the SMTP server 127.0.0.1 on port " +
             std::to_string(m_secure.Port()) + " failed: certificate verify failed"},
        {"smtp wrong password", Send(At(m_clear.Port()), {"--login", "login", "--user", "bob"}), 5,
         "corvelin send: login refused: Connect / Login failed (CSMTPConnection::Login, AUTH "
         "LOGIN was refused: 535 "},
        {"login the server does not offer",
         Send(At(m_clear.Port()), {"--login", "scram-sha-256", "--user", "bob"}), 5,
         "corvelin send: the server offers no such login: Connect / Login failed ("},
        {"recipient refused", Send(At(m_clear.Port()), {"--to", "c@refused.test"}), 6,
         "corvelin send: recipient or message refused: SendMessage failed.\n550 5.1.1 "
         "<c@refused.test>: mailbox unavailable\n",
         true},
        {"usage", Send(refused, {"--colour"}), 2,
         "corvelin send: unknown option --colour\nTry \"corvelin send --help\".\n", true},
        {"pop3 wrong password", Pop3(At(m_dovecot.Port()), {}), 5,
         "corvelin pop3: login refused: Connect failed! -ERR [AUTH] Authentication failed.\n",
         true},
        {"pop3 wrong password through a mechanism",
         Pop3(At(m_dovecot.Port()), {"--login", "plain"}), 5,
         "corvelin pop3: login refused: Connect failed! AUTH PLAIN was refused: -ERR [AUTH] "
         "Authentication failed.\n",
         true},
        {"pop3 silent server", Pop3(silent, {"--timeout", "1000"}), 7,
         "corvelin pop3: time-out after 1 s: Connect failed!"},
        {"pop3 --tls picks port 995", Pop3("ports.nosuch.invalid", {"--tls"}), 3,
         "corvelin pop3: host not found (ports.nosuch.invalid:995): "},
        {"pop3 host not found", Pop3("pop.nosuch.invalid", {}), 3,
         "corvelin pop3: host not found (pop.nosuch.invalid:110): Connect failed!"},
        {"imap wrong password", Imap(imap, {}), 5,
         "corvelin imap: login refused: Connect failed! A0001 NO [AUTHENTICATIONFAILED] "
         "Authentication failed.\n",
         true},
        {"imap wrong password through a mechanism", Imap(imap, {"--login", "plain"}), 5,
         "corvelin imap: login refused: Connect failed! AUTHENTICATE PLAIN was refused: A0001 NO "},
        {"imap login the server does not offer", Imap(imap, {"--login", "cram-md5"}), 5,
         "corvelin imap: the server offers no such login: Connect failed! The IMAP server "
         "127.0.0.1 does not offer AUTH CRAM-MD5"},
        {"imap without the STARTTLS asked for", Imap(imap, {"--starttls"}), 4,
         "corvelin imap: TLS failed: Connect failed! The IMAP server 127.0.0.1 does not offer "
         "STARTTLS\n",
         true},
        {"imap TLS to a clear port", Imap(imap, {"--tls"}), 4,
         "corvelin imap: TLS failed: Connect failed! TLS handshake with the IMAP server"},
        {"imap silent server", Imap(silent, {"--timeout", "1000"}), 7,
         "corvelin imap: time-out after 1 s: Connect failed!"},
        {"imap connection refused", Imap(refused, {}), 3,
         "corvelin imap: connection refused (" + refused +
             "): Connect failed! (Could not connect to the IMAP server 127.0.0.1 on port "},
        {"imap host not found", Imap("imap.nosuch.invalid", {}), 3,
         "corvelin imap: host not found (imap.nosuch.invalid:143): Connect failed!"},
        {"imap --tls picks port 993", Imap("ports.nosuch.invalid", {"--tls"}), 3,
         "corvelin imap: host not found (ports.nosuch.invalid:993): "},
        {"imap --security is --tls", Imap("ports.nosuch.invalid", {"--security", "tls"}), 3,
         "corvelin imap: host not found (ports.nosuch.invalid:993): "},
        {"imap usage", Imap(imap, {"--tls", "--security", "tls"}), 2,
         "corvelin imap: give --security or --tls/--starttls, not both\n"},
    };
    // One wrong password serves the whole table. It matters in the rows that get as far as a
    // login; the others fail earlier or do not log in.
    ExpectFailures(rows, WithVariable("CORVELIN_PASSWORD", "not the password"));
}

// The secure options reach the objects: the private authority's certificate is trusted with
// --cafile, and --insecure connects without checking but says so.
TEST_F(ExitStatusTest, SecureOptionsReachTheServers) {
    // A server of its own, because m_dovecot was started without a certificate and could not offer
    // STARTTLS with one from the private authority.
    CDovecotServer secured{"ann", POP3_PASSWORD};
    ASSERT_TRUE(secured.Start(
        {"127.0.0.1", "stls", m_certificates.Certificate("good"), m_certificates.Key("good")}))
        << secured.Error();
    // The right password this time, so that a failure below comes from TLS and not from the login.
    const SProgramOptions password = WithVariable("CORVELIN_PASSWORD", POP3_PASSWORD);
    SProgramRun run = Run(
        Pop3(At(secured.Port()), {"--starttls", "--cafile", m_certificates.CAFile()}), password);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    // The same run without --cafile: the server and password are unchanged, so the missing
    // authority alone turns status 0 into 4.
    run = Run(Pop3(At(secured.Port()), {"--starttls"}), password);
    EXPECT_EQ(run.exitCode, 4) << run.err;
    // 27 is the length of the expected text, its final space included; the reason that follows is
    // left out of the comparison.
    EXPECT_EQ(run.err.substr(0, 27), "corvelin pop3: TLS failed: ") << run.err;

    CDovecotServer imap{"ann", POP3_PASSWORD};
    // The fifth value selects the service, which the POP3 server above leaves at its default.
    ASSERT_TRUE(imap.Start({"127.0.0.1", "stls", m_certificates.Certificate("good"),
                            m_certificates.Key("good"), "imap"}))
        << imap.Error();
    // In each row, err is the expected beginning of standard error. An empty err asks nothing of
    // it, since substr(0, 0) is empty too.
    const struct {
        const char* name;
        std::vector<std::string> options;
        int exitCode;
        std::string err;
    } imapRows[] = {
        {"trusted", {"--starttls", "--cafile", m_certificates.CAFile()}, 0, ""},
        {"the earlier names",
         {"--security", "starttls", "--ca-file", m_certificates.CAFile()},
         0,
         ""},
        {"unknown authority", {"--starttls"}, 4, "corvelin imap: TLS failed: "},
        {"unchecked",
         {"--starttls", "--insecure"},
         0,
         "corvelin imap: WARNING: --insecure: the server's certificate is not checked; anyone on "
         "the way can read and change this session\n"},
    };
    // The rows differ in their options alone. "--security starttls" with "--ca-file" must give the
    // same result as "--starttls" with "--cafile".
    for (const auto& row : imapRows) {
        run = Run(Imap(At(imap.Port()), row.options), password);
        EXPECT_EQ(run.exitCode, row.exitCode) << row.name << ": " << run.err;
        EXPECT_EQ(run.err.substr(0, row.err.size()), row.err) << row.name;
        // A session that succeeds lists the mailboxes; one that fails at TLS must print nothing on
        // standard output.
        EXPECT_EQ(run.out, row.exitCode == 0 ? "Sent\nTrash\nArchive\nINBOX\n" : "") << row.name;
    }

    const std::string secure = At(m_secure.Port());
    // No password is passed, as m_secure was started without a user.
    run = Run(Send(secure, {"--starttls", "--cafile", m_certificates.CAFile()}));
    EXPECT_EQ(run.exitCode, 0) << run.err;
    // With a trusted certificate there must be no warning, so standard error has to be empty.
    EXPECT_EQ(run.err, "");
    run = Run(Send(secure, {"--starttls", "--insecure"}));
    EXPECT_EQ(run.exitCode, 0) << run.err;
    // Compared as a whole: apart from the warning, an unchecked session that succeeds reports
    // nothing on standard error.
    EXPECT_EQ(run.err,
              "corvelin send: WARNING: --insecure: the server's certificate is not checked; "
              "anyone on the way can read and change this session\n");
    // run still holds the --insecure send, so this shows that the message went out in spite of the
    // warning.
    EXPECT_EQ(run.out, "sent to " + secure + "\n");
}

}  // namespace
}  // namespace corvelin::test
