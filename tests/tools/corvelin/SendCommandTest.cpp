// corvelin send against a real SMTP server (aiosmtpd, tests/support/smtp_server.py) and the
// scripted one.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "platform/Socket.h"
#include "tests/support/Maildir.h"
#include "tests/support/ScriptedServer.h"
#include "tests/support/ServerProcess.h"
#include "tests/support/TestText.h"
#include "tests/tools/corvelin/CliTest.h"

namespace corvelin::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Runs the program with send command lines, then compares its exit code and output with what an
// SMTP server received. SetUp starts a server that files its mail in the test's folder, SendArgs
// builds a command line that is complete as it stands, and Delivered reads back what was stored,
// so a refusal shows both in the error text and in a mail folder that did not grow. The last test
// scripts the server's replies instead. This password has a space in it, so the environment, the
// terminal and a shell command must each pass it on in one piece.
const std::string PASSWORD = "s3cret pass";

// gtest builds a new fixture object for each test, so the server and the deliveries that a test
// counts are its own.
class SendCommandTest : public CCliTest {
protected:
    // A fatal failure here makes gtest skip the test's body, so no test runs against a server that
    // did not start.
    void SetUp() override {
        CCliTest::SetUp();
        // The folder must be the one Delivered reads, and bob with PASSWORD is the login that the
        // tests later use or get wrong on purpose.
        ASSERT_TRUE(m_server.Start("smtp_server.py",
                                   {PathOf("mail"), "--user", "bob", "--password", PASSWORD}))
            << m_server.Error();
    }
    // The port comes from the running server, so this is of use only after SetUp. The tests also
    // look for this very text in the program's "sent to" line.
    std::string Server() const { return At(m_server.Port()); }
    // send to the server, from sam to ann, with the further args.
    std::vector<std::string> SendArgs(const std::vector<std::string>& more) const {
        // The further arguments go last, after a full set of server, sender and recipient. A test
        // that needs one of these left out has to write its own list, as the "no sender" and "no
        // server" rows do.
        std::vector<std::string> args = {"send",       "--server",         Server(),
                                         "--from",     "Sam <sam@x.test>", "--to",
                                         "ann@x.test", "--timeout",        "10000"};
        args.insert(args.end(), more.begin(), more.end());
        return args;
    }
    // Each call reads the folder anew and gets everything since the test began, so the counts add
    // up over several runs: two sends give 2, and a later run that sends nothing leaves it at 2.
    std::vector<CMaildir::Delivery> Delivered() const { return CMaildir::Read(PathOf("mail")); }

    CServerProcess m_server;
};

// Everything the options give reaches the server, and what it stores is the message that
// --save wrote (which adds only the blind copies' line in front).
TEST_F(SendCommandTest, DeliversWhatTheOptionsCompose) {
    // The files go to PathOf while the options name them bare, so the program has to run in the
    // test's folder to find them.
    WriteFile(PathOf("body.txt"), "Hello Ann,\nthe report is attached.\n");
    WriteFile(PathOf("body.html"), "<p>Hello <b>Ann</b></p>\n");
    // The length 11 is given because the first byte is a NUL, at which a plain literal would end.
    // The bytes also hold a line with a lone period, which would end the SMTP data if it were sent
    // unencoded.
    WriteFile(PathOf("data.bin"), std::string("\0\x01\xff\r\n.\r\nend", 11));
    WriteFile(PathOf("notes.txt"), "notes\n");
    // The two blind copies share one option, parted by a semicolon. The subject's literal is split
    // before its last "e" because a hex escape takes in every hex digit that follows, and "\x9Fe"
    // would be one escape too large for a char.
    const SProgramRun run = Run(SendArgs({"--cc",
                                          "Carol <carol@x.test>",
                                          "--bcc",
                                          "dave@x.test; eve@x.test",
                                          "--subject",
                                          "Quarterly report \xE2\x80\x93 Gr\xC3\xBC\xC3\x9F"
                                          "e",
                                          "--text-file",
                                          "body.txt",
                                          "--html-file",
                                          "body.html",
                                          "--attach",
                                          "data.bin",
                                          "--attach",
                                          "notes.txt",
                                          "--priority",
                                          "2",
                                          "--header",
                                          "X-Tag: cli",
                                          "--read-receipt",
                                          "--save",
                                          "sent.eml"}));
    // A fatal check, since the steps below read the delivery and the saved file, which a failed
    // run need not have made.
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "sent to " + Server() + "\n");
    EXPECT_EQ(run.err, "");  // no progress line off a terminal

    const auto delivered = Delivered();
    ASSERT_EQ(delivered.size(), 1u);
    // The envelope lists To first, then Cc, then both blind copies, all as bare addresses without
    // the display names.
    EXPECT_THAT(delivered[0].envelope,
                HasSubstr("\"to\": [\"ann@x.test\", \"carol@x.test\", \"dave@x.test\", "
                          "\"eve@x.test\"]"));
    const std::string saved = ReadFile(PathOf("sent.eml"));
    // The list given with a semicolon is saved with a comma and no space.
    const std::string bccLine = "BCC: dave@x.test,eve@x.test\r\n";
    // This must stop the test on failure: the next line cuts the saved text at this length, and
    // substr throws when the text is shorter than that.
    ASSERT_EQ(saved.substr(0, bccLine.size()), bccLine);
    // The saved text is first brought into the form the server stores, then compared whole, so a
    // difference in any header or body part shows.
    EXPECT_EQ(delivered[0].message, CMaildir::AsDelivered(saved.substr(bccLine.size())));
    const std::string& message = delivered[0].message;
    // The comparison above would also hold if both copies lacked the same part, so each option's
    // trace is looked for by itself. For the subject only the start of the encoded word is fixed.
    // "AAH/DQouDQplbmQ=" is the base64 of data.bin's 11 bytes: 00 01 ff gives "AAH/", and the last
    // two, "nd", give "bmQ=".
    for (const char* part :
         {"From: \"Sam\" <sam@x.test>\r\n", "Cc: Carol <carol@x.test>\r\n", "Subject: =?utf-8?",
          "X-Priority: 2\r\n", "X-Tag: cli\r\n",
          "Disposition-Notification-To: Sam <sam@x.test>\r\n", "charset=utf-8",
          "Hello Ann,\r\nthe report is attached.\r\n", "<p>Hello <b>Ann</b></p>",
          "filename=\"data.bin\"", "AAH/DQouDQplbmQ=", "filename=\"notes.txt\""}) {
        EXPECT_THAT(message, HasSubstr(part));
    }
    // Blind copies may stand in the envelope but not in what the recipients get.
    EXPECT_THAT(message, Not(HasSubstr("dave@")));
}

// The password comes from CORVELIN_PASSWORD; the server's own checks decide.
TEST_F(SendCommandTest, LogsInWithThePasswordFromTheEnvironment) {
    // Two methods with two passwords make four runs, of which the two with the right password
    // deliver.
    for (const char* method : {"cram-md5", "login"}) {
        for (const std::string& password : {PASSWORD, std::string("not-it-9")}) {
            const SProgramRun run =
                Run(SendArgs({"--login", method, "--user", "bob", "--text", "hi"}),
                    WithVariable("CORVELIN_PASSWORD", password));
            if (password == PASSWORD) {
                EXPECT_EQ(run.exitCode, 0) << method << ": " << run.err;
                EXPECT_EQ(run.err, "");
            } else {
                // The words depend on what the component tells of the refusal: with IMailLogin
                // the server's reply, without it only that the login failed.
                EXPECT_EQ(run.exitCode, 5) << method;
                // The prefix "corvelin send: login " is 21 characters long, so only the part that
                // does not depend on the component is compared.
                EXPECT_EQ(run.err.substr(0, 21), "corvelin send: login ") << run.err;
            }
            // Checked for accepted and refused logins alike: neither output stream may repeat the
            // password that was tried, right or wrong.
            EXPECT_THAT(run.out + run.err, Not(HasSubstr(password)));
        }
    }
    const auto delivered = Delivered();
    // One message for each method; the two refused logins stored nothing.
    ASSERT_EQ(delivered.size(), 2u);
    for (const auto& delivery : delivered) {
        EXPECT_THAT(delivery.envelope, HasSubstr("\"login\": \"bob\""));
    }
}

// On a terminal the password is asked for without echo, and a progress line shows while the
// message is sent.
TEST_F(SendCommandTest, AsksForThePasswordOnATerminalWithoutEcho) {
    // RunOnTerminal is called directly and not through the fixture's Run, so the working directory
    // has to be set here. No CORVELIN_PASSWORD is set in these options, which leaves the prompt as
    // the source of the password.
    SProgramOptions options;
    options.workingDirectory = m_directory;
    // The arguments after the command line are the prompt and the password typed in answer to it.
    // The prompt names the host without its port.
    const SProgramRun run = CCorvelinProgram::RunOnTerminal(
        SendArgs({"--login", "login", "--user", "bob", "--text", "typed"}),
        "Password for bob at 127.0.0.1: ", PASSWORD, options);
    EXPECT_EQ(run.exitCode, 0) << run.out;
    EXPECT_THAT(run.out, HasSubstr("Password for bob at 127.0.0.1: "));
    // Looking for the first word alone also catches an echo that shows just part of the password.
    EXPECT_THAT(run.out, Not(HasSubstr("s3cret")));
    // The progress line begins with a byte count, which is left out here because it changes with
    // the composed message.
    EXPECT_THAT(run.out, HasSubstr(" bytes to " + Server() + " ..."));
    EXPECT_THAT(run.out, HasSubstr("sent to " + Server()));
    EXPECT_EQ(Delivered().size(), 1u);
}

// Nothing is sent when the command line is wrong; the password is never an option.
TEST_F(SendCommandTest, BadUsageSendsNothing) {
    // A row holds a name for the failure report, the arguments, the exit code and the error text.
    // A wrong command line exits with 2, and so does an input file that cannot be read, while a
    // save that cannot be written exits with 1. The recipient list " ; " has only a separator and
    // blanks, and counts as no recipient at all. The rows only name their files, which are made
    // below, before ExpectFailures runs anything.
    const std::vector<SFailingRun> rows = {
        {"password option", SendArgs({"--password", "x"}), 2,
         "corvelin send: unknown option --password\nTry \"corvelin send --help\".\n", true},
        {"no password", SendArgs({"--login", "cram-md5", "--user", "bob"}), 2,
         "corvelin send: a password is needed: set CORVELIN_PASSWORD or run on a terminal\n"},
        {"login without user", SendArgs({"--login", "cram-md5"}), 2,
         "corvelin send: --login needs --user\n"},
        {"unknown login", SendArgs({"--login", "kerberos", "--user", "bob"}), 2,
         "corvelin send: --login takes auto, plain, login, cram-md5, scram-sha-256, xoauth2, "
         "oauthbearer or login-plain, not \"kerberos\"\n"},
        {"two texts", SendArgs({"--text", "a", "--text-file", "b"}), 2,
         "corvelin send: give --text or --text-file, not both\n"},
        {"priority", SendArgs({"--priority", "6"}), 2,
         "corvelin send: --priority takes a whole number from 1 to 5, not \"6\"\n"},
        {"no sender",
         {"send", "--server", Server(), "--to", "a@x.test"},
         2,
         "corvelin send: --from is required\n"},
        {"no server",
         {"send", "--from", "a@x.test", "--to", "b@x.test"},
         2,
         "corvelin send: --server is required (or --save or --print to only write the "
         "message)\n"},
        {"bad port",
         {"send", "--server", "127.0.0.1:0", "--from", "a", "--to", "b"},
         2,
         "corvelin send: --server 127.0.0.1:0: the port must be a number from 1 to 65535\n"},
        {"operand", SendArgs({"extra"}), 2, "corvelin send: unexpected operand \"extra\"\n"},
        {"missing text file", SendArgs({"--text-file", "missing.txt"}), 2,
         "corvelin send: --text-file missing.txt: cannot read the file (No such file or "
         "directory)\n"},
        {"folder as text file", SendArgs({"--text-file", "."}), 2,
         "corvelin send: --text-file .: cannot read the file (it is a folder)\n"},
        {"missing attachment", SendArgs({"--attach", "missing.bin"}), 2,
         "corvelin send: --attach missing.bin: cannot read the file (No such file or "
         "directory)\n"},
        {"folder as attachment", SendArgs({"--attach", "."}), 2,
         "corvelin send: --attach .: cannot read the file (it is a folder)\n"},
        {"folder as raw message",
         {"send", "--server", Server(), "--raw", "."},
         2,
         "corvelin send: --raw .: cannot read the file (it is a folder)\n"},
        {"attachment parameter", SendArgs({"--attach", "a.bin;size=3"}), 2,
         "corvelin send: --attach a.bin;size=3: expected FILE[;type=TYPE][;name=NAME]\n"},
        {"empty recipient list",
         {"send", "--server", Server(), "--from", "a@x.test", "--to", " ; ", "--text", "x"},
         2,
         "corvelin send: no recipient: give --to, --cc or --bcc\n"},
        {"raw changed by an option",
         {"send", "--server", Server(), "--raw", "-", "--subject", "b"},
         2,
         "corvelin send: --raw sends the message as it is: --subject cannot change it\n"},
        {"raw message without recipients",
         {"send", "--server", Server(), "--raw", "norcpt.eml"},
         2,
         "corvelin send: no recipient: the message names none"},
        {"save over a symbolic link", SendArgs({"--save", "link.eml"}), 2,
         "corvelin send: --save link.eml: not a regular file; give a new name, or - for "
         "standard output\n"},
        {"save into a FIFO", SendArgs({"--save", "fifo.eml"}), 2,
         "corvelin send: --save fifo.eml: not a regular file"},
        {"both securities", SendArgs({"--tls", "--starttls"}), 2,
         "corvelin send: give --tls or --starttls, not both\n"},
        {"unwritable save", SendArgs({"--save", "no/such/folder/m.eml"}), 1,
         "corvelin send: cannot write no/such/folder/m.eml (No such file or directory)\n", true},
    };
    // This is the target of link.eml, there to show whether a refused save wrote through the link.
    WriteFile(PathOf("kept.txt"), "kept");
    // A sender but no To, Cc or Bcc, so --raw finds nobody to send to.
    WriteFile(PathOf("norcpt.eml"), "From: kim@x.test\r\nSubject: to nobody\r\n\r\nx\r\n");
    ASSERT_EQ(symlink("kept.txt", PathOf("link.eml").c_str()), 0);
    // Opening a FIFO for writing normally waits until somebody reads from it, and nobody does
    // here. The program must look at the file type before it opens the file, or this row would
    // hang.
    ASSERT_EQ(mkfifo(PathOf("fifo.eml").c_str(), 0600), 0);
    ExpectFailures(rows);
    // One check after the whole table is enough, as a delivery by any row would still be in the
    // folder.
    EXPECT_TRUE(Delivered().empty());
    // Unchanged contents show that the link was refused before its target was opened for writing.
    EXPECT_EQ(ReadFile(PathOf("kept.txt")), "kept");
}

// The body comes from standard input when no option gives one, or from "--text-file -"; the
// message goes to standard output with --print or "--save -" instead of the server.
TEST_F(SendCommandTest, StandardInputAndOutputStandForFiles) {
    // The same input is offered to all four runs below, two that send and two that write the
    // message out.
    SProgramOptions piped;
    piped.input = "piped body\n";
    // The empty list leaves the command line with no text option at all, the other names standard
    // input outright.
    for (const std::vector<std::string>& more :
         {std::vector<std::string>{}, std::vector<std::string>{"--text-file", "-"}}) {
        const SProgramRun run = Run(SendArgs(more), piped);
        EXPECT_EQ(run.exitCode, 0) << run.err;
    }
    const auto delivered = Delivered();
    ASSERT_EQ(delivered.size(), 2u);
    for (const auto& delivery : delivered) {
        // The blank line that ends the header comes right before the text, so the piped text is
        // the whole start of the body, and its LF has become CR LF.
        EXPECT_THAT(delivery.message, HasSubstr("\r\n\r\npiped body\r\n"));
    }
    for (const std::vector<std::string>& more :
         {std::vector<std::string>{"--print"},
          std::vector<std::string>{"send", "--from", "a@x.test", "--to", "b@x.test", "--save", "-",
                                   "--subject", "to stdout"}}) {
        // The one-word list only marks the --print case, whose full command line is built here
        // with a server in it. The longer list is used as it stands: it names no server, so
        // "--save -" has to work without one.
        const SProgramRun run =
            Run(more.size() == 1 ? SendArgs({"--subject", "to stdout", "--print"}) : more, piped);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_THAT(run.out, HasSubstr("Subject: to stdout\r\n"));
        EXPECT_THAT(run.out, HasSubstr("piped body"));
    }
    EXPECT_EQ(Delivered().size(), 2u);  // --print sent nothing
}

// --raw sends a message that exists, byte for byte (a piped one with LF line ends gets CR LF),
// its own From and To giving the envelope.
TEST_F(SendCommandTest, RawSendsAnExistingMessage) {
    // The last line starts with a period, which SMTP doubles in transit and the server takes off
    // again; without the doubling the period would be lost. X-Filed-By is a field that no option
    // here asks for, so it can only come from the file.
    const std::string eml =
        "From: Kim <kim@x.test>\r\nTo: lee@x.test\r\nSubject: kept\r\n"
        "X-Filed-By: the archive\r\n\r\n.as written\r\n";
    WriteFile(PathOf("kept.eml"), eml);
    // SendArgs does not fit here, since it would add --from and --to and the envelope would no
    // longer come from the message.
    SProgramRun run = Run({"send", "--server", Server(), "--raw", "kept.eml"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    SProgramOptions piped;
    // The same message with LF line ends, so that both deliveries can be held against the one CR
    // LF text.
    piped.input =
        "From: Kim <kim@x.test>\nTo: lee@x.test\nSubject: kept\n"
        "X-Filed-By: the archive\n\n.as written\n";
    run = Run({"send", "--server", Server(), "--raw", "-"}, piped);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    const auto delivered = Delivered();
    ASSERT_EQ(delivered.size(), 2u);
    for (const auto& delivery : delivered) {
        EXPECT_THAT(delivery.envelope, HasSubstr("\"to\": [\"lee@x.test\"]"));
        EXPECT_THAT(delivery.envelope, HasSubstr("\"from\": \"kim@x.test\""));
        // Only a component with SendAsLoaded is held to the exact bytes. With others the test asks
        // for no more than the kept subject.
        if (cli::CDispatchObject::Create("Corvelin.SMTP").Has("SendAsLoaded")) {
            EXPECT_EQ(delivery.message, eml);
        } else {
            EXPECT_THAT(delivery.message, HasSubstr("Subject: kept\r\n"));
        }
    }
}

// With ISMTPEnvelope, --from, --to and --bcc give a raw message's envelope and leave its header
// as it is; a component without it refuses them before anything is sent.
TEST_F(SendCommandTest, RawTakesItsEnvelopeFromTheOptions) {
    // The header names kim and lee, the options below other people, so each address found later
    // tells which of the two it came from.
    WriteFile(PathOf("kept.eml"),
              "From: Kim <kim@x.test>\r\nTo: lee@x.test\r\nSubject: kept\r\n\r\nas written\r\n");
    // The comma inside the quoted name must not split the blind copy into two recipients.
    const SProgramRun run =
        Run({"send", "--server", Server(), "--raw", "kept.eml", "--from", "Bounce <bounce@x.test>",
             "--to", "ann@x.test", "--bcc", "\"Bob, B.\" <bob@y.test>"});
    // The test goes on only when the component has EnvelopeRecipients. Otherwise the run must have
    // been refused with this text, and the mail folder must be empty.
    if (!HasOrRefused("Corvelin.SMTP", "EnvelopeRecipients", run,
                      "corvelin send: --raw sends the message as it is: --from cannot change it")) {
        EXPECT_TRUE(Delivered().empty());
        return;
    }
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const auto delivered = Delivered();
    ASSERT_EQ(delivered.size(), 1u);
    EXPECT_THAT(delivered[0].envelope, HasSubstr("\"from\": \"bounce@x.test\""));
    // Recipients from --to and --bcc share the envelope, and lee from the message's own To is not
    // among them.
    EXPECT_THAT(delivered[0].envelope, HasSubstr("\"to\": [\"ann@x.test\", \"bob@y.test\"]"));
    // From and To still stand next to each other as in the file, so nothing was put between them
    // or rewritten.
    EXPECT_THAT(delivered[0].message, HasSubstr("<kim@x.test>\r\nTo: lee@x.test\r\n"));
    EXPECT_THAT(delivered[0].message, Not(HasSubstr("ann@x.test")));
    EXPECT_THAT(delivered[0].message, Not(HasSubstr("bounce@x.test")));
}

// A chosen content type and name go through AddAttachmentAs when the component has it; a
// component without it is told of before anything is sent.
TEST_F(SendCommandTest, AttachmentTypeAndNameAreTheUsersChoice) {
    // The file's own name ends in .bin, so "text/csv" and "figures.csv" in the message can only
    // come from the option.
    WriteFile(PathOf("data.bin"), "a,b\n1,2\n");
    const SProgramRun run =
        Run(SendArgs({"--text", "x", "--attach", "data.bin;type=text/csv;name=figures.csv"}));
    // As with the raw envelope, a component without the method must refuse the run, and then only
    // the empty mail folder is left to check.
    if (!HasOrRefused("Corvelin.Message", "AddAttachmentAs", run,
                      "corvelin send: --attach data.bin;type=text/csv;name=figures.csv: type= and "
                      "name= need a component with AddAttachmentAs (IMessage2)")) {
        EXPECT_TRUE(Delivered().empty());
        return;
    }
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const auto delivered = Delivered();
    ASSERT_EQ(delivered.size(), 1u);
    EXPECT_THAT(delivered[0].message, HasSubstr("text/csv"));
    EXPECT_THAT(delivered[0].message, HasSubstr("figures.csv"));
}

// The accounts file fills in what the command line leaves out: the "default" account, or the
// one -a names; the password comes from its passwordcmd. A file others may read is refused
// when it holds a password.
TEST_F(SendCommandTest, AccountsFillInTheCommandLine) {
    const std::string accounts = PathOf("accounts");
    // Both accounts use the same server and differ in sender and login. The single quotes in
    // passwordcmd keep the password with its space one argument of printf, and the doubled
    // backslash leaves "\n" for printf to turn into a line end.
    WriteFile(accounts, "# test accounts\n[default]\nserver = " + Server() +
                            "\nfrom = Dee <dee@x.test>\n\n[login]\nserver = " + Server() +
                            "\nfrom = bob@x.test\nuser = bob\nlogin = login\n"
                            "passwordcmd = printf '%s\\n' '" +
                            PASSWORD + "'\n");
    // Owner-only access keeps the file clear of the check on readable secrets, whatever mode it
    // was created with.
    chmod(accounts.c_str(), 0600);
    // No --server and no --from: both must come from [default], here found through --config.
    SProgramRun run = Run({"send", "--config", accounts, "--to", "ann@x.test", "--text", "1"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    // The other way to the same file is the CORVELIN_CONFIG variable, with -a choosing the
    // account.
    run = Run({"send", "-a", "login", "--to", "ann@x.test", "--text", "2"},
              WithVariable("CORVELIN_CONFIG", accounts));
    EXPECT_EQ(run.exitCode, 0) << run.err;
    const auto delivered = Delivered();
    ASSERT_EQ(delivered.size(), 2u);
    // The sender tells that the first message used [default], the login that the second used
    // [login].
    EXPECT_THAT(delivered[0].envelope, HasSubstr("\"from\": \"dee@x.test\""));
    EXPECT_THAT(delivered[1].envelope, HasSubstr("\"login\": \"bob\""));

    const std::string shared = PathOf("shared");
    WriteFile(shared, "[default]\nserver = " + Server() + "\npassword = " + PASSWORD + "\n");
    // Mode 0644 lets group and others read the file, which holds a password in plain text.
    chmod(shared.c_str(), 0644);
    // All rows use --print, where no server login takes place, so the accounts file is judged
    // before it matters whether the password would be used.
    const std::vector<SFailingRun> rows = {
        {"readable secret",
         {"send", "--config", shared, "--to", "a@x.test", "--print"},
         2,
         "corvelin send: " + shared + " holds a password or token and others may read it"},
        {"no such account",
         {"send", "--config", accounts, "-a", "work", "--print"},
         2,
         "corvelin send: there is no account [work] in " + accounts + "\n"},
        {"no such file",
         {"send", "--config", PathOf("none"), "--print"},
         2,
         "corvelin send: cannot read the accounts file " + PathOf("none") + "\n"},
    };
    ExpectFailures(rows);
    // Still the two messages from the accepted runs above.
    EXPECT_EQ(Delivered().size(), 2u);
}

// A refused recipient fails the send with the server's reply in the description.
using SendCommandScriptedTest = CCliTest;

// The alias gives this test a suite of its own without the fixture above, so no aiosmtpd is
// started for it.
TEST_F(SendCommandScriptedTest, RefusedRecipientExitsSix) {
    CScriptedServer server;
    // The script is an ordered dialogue: each Expect is the exact line the client has to send
    // before the next reply goes out. The greeting carries the local host name, so it is computed
    // and not written down.
    server.Send("220 ready\r\n").Expect("HELO " + corvelin::LocalHostName() + "\r\n");
    server.Send("250 hello\r\n").Expect("MAIL FROM:<sam@x.test>\r\n").Send("250 ok\r\n");
    server.Expect("RCPT TO:<gone@x.test>\r\n").Send("550 5.1.1 no such user\r\n");
    // QUIT comes straight after the refusal: with its only recipient refused, the client must not
    // begin DATA, but it still has to end the session properly.
    server.Expect("QUIT\r\n").Send("221 bye\r\n");
    // The script is complete before the start, and the port is asked for only afterwards.
    server.Start();
    const SProgramRun run =
        CCorvelinProgram::Run({"send", "--server", At(server.Port()), "--from", "sam@x.test",
                               "--to", "gone@x.test", "--text", "hello"});
    // The dialogue has to be over before Problems is read, or a late mismatch could be missed.
    server.Finish();
    EXPECT_THAT(server.Problems(), ::testing::IsEmpty());
    // A refused recipient has its own exit code, apart from 5 for a refused login and 2 for wrong
    // usage.
    EXPECT_EQ(run.exitCode, 6);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err,
              "corvelin send: recipient or message refused: SendMessage failed.\n550 5.1.1 no "
              "such user\n");
}

}  // namespace
}  // namespace corvelin::test
