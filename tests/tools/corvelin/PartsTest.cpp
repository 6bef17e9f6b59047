// The corvelin program's parts that judge what users and senders give it: option parsing,
// server addresses, recipient lists and the file names of saved attachments.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/corvelin/Accounts.h"
#include "tools/corvelin/Arguments.h"
#include "tools/corvelin/AttachmentFiles.h"
#include "tools/corvelin/Failure.h"
#include "tools/corvelin/MessageOptions.h"
#include "tools/corvelin/RecipientList.h"
#include "tools/corvelin/ServerAddress.h"
#include "tools/corvelin/SessionFailure.h"

namespace corvelin::cli {
namespace {

// Feeds the program's parsers and judges fixed inputs in memory, with no process or server
// started. A test usually walks a table of inputs and expected results, then a list of malformed
// texts that must end in a CFailure. The tests share no changing state, so their order does not
// matter; OPTIONS serves the first two, with "to" taking one value, "attach" a value each time it
// is given, and "ip" none.
constexpr SOption OPTIONS[] = {{"to"}, {"attach", true, true}, {"ip", false, false}};

// Parses words; the usage error's text, or "" when they parse.
std::string ParseError(const std::vector<std::string>& words) {
    // Only CFailure is caught, so another exception type fails the test. The exit status is
    // checked here, which covers each rejected row of the table that calls this.
    try {
        CArguments arguments(words, OPTIONS);
        return "";
    } catch (const CFailure& failure) {
        EXPECT_EQ(failure.ExitStatus(), EXIT_USAGE);
        return failure.what();
    }
}

TEST(ArgumentsTest, ValuesSwitchesAndOperands) {
    // "--" ends the options and is dropped itself, so "--not-option" after it is an operand
    // although no such option exists. A lone "-" is an operand too.
    const std::vector<std::string> words = {"get",   "--to", "a@x", "--attach=one", "--attach",
                                            "--two", "--ip", "--",  "--not-option", "-"};
    const CArguments arguments(words, OPTIONS);
    EXPECT_EQ(arguments.Value("to"), "a@x");
    // A value may itself begin with "--": it is taken because the option wants one.
    EXPECT_THAT(arguments.Values("attach"), ::testing::ElementsAre("one", "--two"));
    EXPECT_TRUE(arguments.Has("ip"));
    EXPECT_FALSE(arguments.HelpWanted());
    EXPECT_THAT(arguments.Operands(), ::testing::ElementsAre("get", "--not-option", "-"));
    // A name that OPTIONS does not declare can still be asked for, and yields the fallback.
    EXPECT_EQ(arguments.Value("missing", "fallback"), "fallback");
}

TEST(ArgumentsTest, RejectedWordsAreUsageErrors) {
    struct Case {
        std::vector<std::string> words;
        std::string error;
    };
    // The last row must parse: "--to=" gives an empty value, which differs from the bare "--to"
    // that lacks one, and "--help" is known without being declared in OPTIONS.
    const std::vector<Case> cases = {
        {{"--password", "x"}, "unknown option --password"},
        {{"--to"}, "--to needs a value"},
        {{"--to", "a", "--to", "b"}, "--to may be given only once"},
        {{"--ip=yes"}, "--ip takes no value"},
        {{"--ip", "--ip"}, "--ip may be given only once"},
        {{"--to=", "--help"}, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ParseError(c.words), c.error) << ::testing::PrintToString(c.words);
    }
}

TEST(ArgumentsTest, NumbersMustBeWholeAndInRange) {
    constexpr SOption NUMBER[] = {{"priority"}};
    // The number is returned by value, so nothing refers to the local words or the temporary
    // CArguments afterwards. The arguments of Number are the name, the lowest and highest value,
    // and the fallback.
    const auto number = [&](const std::string& text) {
        const std::vector<std::string> words = {"--priority", text};
        return CArguments(words, NUMBER).Number("priority", 1, 5, 3);
    };
    EXPECT_EQ(number("1"), 1);
    EXPECT_EQ(number("5"), 5);
    // 0 and 6 lie just outside 1 to 5. "2x" and " 2" would pass a strtol that ignores leading
    // blanks and trailing text, and the last one does not fit in 32 bits.
    for (const char* bad : {"0", "6", "-1", "2x", "", " 2", "99999999999"}) {
        EXPECT_THROW(number(bad), CFailure) << bad;
    }
    // The fallback is for an absent option only: one given with empty text is refused above.
    EXPECT_EQ(CArguments({}, NUMBER).Number("priority", 1, 5, 3), 3);
}

TEST(ArgumentsTest, ShortNamesStandForTheirOptions) {
    constexpr SOption ACCOUNT[] = {{"account", true, false, 'a'}};
    // "-a" takes the next word as its value, and "-h" asks for help although ACCOUNT does not
    // declare it.
    const std::vector<std::string> words = {"-a", "work", "-", "-h"};
    const CArguments arguments(words, ACCOUNT);
    EXPECT_EQ(arguments.Value("account"), "work");
    EXPECT_TRUE(arguments.HelpWanted());
    EXPECT_THAT(arguments.Operands(), ::testing::ElementsAre("-"));
    // "-x" is not declared; "-a" is, but no value follows it.
    for (const std::vector<std::string>& bad : {std::vector<std::string>{"-x"}, {"-a"}}) {
        EXPECT_THROW(CArguments(bad, ACCOUNT), CFailure) << bad[0];
    }
}

TEST(AttachmentOptionTest, FileThenTypeAndName) {
    struct Case {
        std::string value;
        std::string path;
        std::string type;
        std::string name;
    };
    // Type and name may come in either order, a blank inside a name is kept, and "name=" counts as
    // no name.
    const std::vector<Case> cases = {
        {"a.bin", "a.bin", "", ""},
        {"a.bin;type=text/csv", "a.bin", "text/csv", ""},
        {"a.bin;name=b c.csv;type=text/csv", "a.bin", "text/csv", "b c.csv"},
        {"a.bin;name=", "a.bin", "", ""},
    };
    for (const Case& c : cases) {
        const SAttachmentOption option = ParseAttachmentOption(c.value);
        EXPECT_EQ(option.path, c.path) << c.value;
        EXPECT_EQ(option.type, c.type) << c.value;
        EXPECT_EQ(option.name, c.name) << c.value;
    }
    // In turn: nothing at all, no path before the first semicolon, an unknown key, and an empty
    // part after the last semicolon.
    for (const char* bad : {"", ";type=x", "a.bin;size=3", "a.bin;"}) {
        EXPECT_THROW(ParseAttachmentOption(bad), CFailure) << bad;
    }
}

TEST(AccountsTest, SectionsKeysAndCommandPrefixes) {
    // The text mixes both comment signs, blank lines, and blanks around a key and its value, which
    // are trimmed away.
    const auto sections = ParseAccounts(
        "# comment\n; also\n[work]\n server = smtp.x.test \npop3.server=pop.x.test\n\n[home]\n"
        "user = ann = a\n",
        "accounts");
    ASSERT_EQ(sections.size(), 2u);
    // A key with the command's prefix wins over the plain one: "pop3" gets pop3.server, while
    // "send" has no send.server and falls back to server.
    const CAccount pop3("work", "pop3", sections.at("work"));
    const CAccount send("work", "send", sections.at("work"));
    EXPECT_EQ(pop3.Value("server"), "pop.x.test");
    EXPECT_EQ(send.Value("server"), "smtp.x.test");
    // The line is split at its first "=", so the value may hold further ones.
    EXPECT_EQ(sections.at("home").at("user"), "ann = a");
    // A key before any section, a line without "=", and a section without a name.
    for (const char* bad : {"server = x\n", "[work]\nserver\n", "[]\n"}) {
        EXPECT_THROW(ParseAccounts(bad, "accounts"), CFailure) << bad;
    }
}

// Silence is judged by the clock: a failure that ends just before the time-out is no time-out.
TEST(SessionFailureTest, TimeOutOnlyOnceTheTimeIsUp) {
    SSessionFailure failure;
    failure.protocol = "SMTP";
    failure.where = "127.0.0.1:2525";
    failure.description =
        "Connect / Login failed (CSMTPConnection::Connect, An unexpected SMTP "
        "login response was received)";
    failure.lastReply = "220 ready\r\n";
    failure.timeout = std::chrono::milliseconds(2000);
    // One millisecond short of the limit; the other fields stay the same below, so elapsed alone
    // changes the verdict.
    failure.elapsed = std::chrono::milliseconds(1999);
    EXPECT_NE(JudgeSessionFailure(failure).ExitStatus(), EXIT_TIME_OUT);
    // Elapsed equal to the limit already counts as a time-out.
    failure.elapsed = std::chrono::milliseconds(2000);
    const CFailure judged = JudgeSessionFailure(failure);
    EXPECT_EQ(judged.ExitStatus(), EXIT_TIME_OUT);
    // The limit of 2000 ms is told as "2 s", and the reply loses its CRLF.
    EXPECT_EQ(std::string(judged.what()),
              "time-out after 2 s: " + failure.description + "\nthe server's reply: 220 ready");
}

TEST(ServerAddressTest, HostsPortsAndIPv6Literals) {
    struct Case {
        std::string text;
        std::string host;
        LONG port;
    };
    // Brackets are taken off the host. A bare "::1" is all host with the default port: splitting
    // it at its last colon would give port 1.
    const std::vector<Case> cases = {
        {"mail.example.test", "mail.example.test", 25},
        {"mail.example.test:587", "mail.example.test", 587},
        {"127.0.0.1:2525", "127.0.0.1", 2525},
        {"[::1]:2525", "::1", 2525},
        {"[::1]", "::1", 25},
        {"::1", "::1", 25},
    };
    for (const Case& c : cases) {
        const SServerAddress address = ParseServerAddress(c.text, 25);
        EXPECT_EQ(address.host, c.host) << c.text;
        EXPECT_EQ(address.port, c.port) << c.text;
    }
    // 0 and 65536 lie just outside the valid ports. After a closing bracket only a colon and port
    // may follow, and a host may not be empty, bracketed or not.
    for (const char* bad :
         {"", ":25", "host:", "host:0", "host:65536", "host:x", "[::1", "[::1]x", "[]:25"}) {
        EXPECT_THROW(ParseServerAddress(bad, 25), CFailure) << bad;
    }
}

// The envelope takes addresses alone, and --mx groups them by domain: a separator inside quotes
// or angle brackets belongs to the name or address.
TEST(RecipientListTest, AddressesAndTheirDomains) {
    struct Case {
        std::string list;
        std::vector<std::string> addresses;
    };
    // Comma and semicolon both separate, and empty entries vanish. In the row with escaped quotes,
    // a \" does not end the quoted name, so the comma after "hi" does not split it.
    const std::vector<Case> cases = {
        {"a@x.test", {"a@x.test"}},
        {" a@x.test ;b@y.test,  c@x.test ", {"a@x.test", "b@y.test", "c@x.test"}},
        {"Bob <b@y.test>; ; ,", {"b@y.test"}},
        {"\"Lee, Kim\" <k@z.test>, \"a;b\" <ab@z.test>", {"k@z.test", "ab@z.test"}},
        {"\"say \\\"hi, there\\\"\" <q@z.test>", {"q@z.test"}},
        {"<odd,one@z.test>", {"odd,one@z.test"}},
        {"", {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AddressesOf(c.list), c.addresses) << c.list;
    }
    // The "@" inside the quotes is part of the local part, so the domain starts after the last
    // one; it comes back in lower case.
    EXPECT_EQ(DomainOf("\"a@b\"@Mail.Example.TEST"), "mail.example.test");
    EXPECT_EQ(DomainOf("postmaster"), "");
    // Domains are compared without case, so x.test and X.TEST make one group under the lower-case
    // name, while the addresses keep their own spelling.
    const CDomainGroups groups = ByDomain({"a@x.test", "b@Y.test", "c@X.TEST"});
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0].first, "x.test");
    EXPECT_THAT(groups[0].second, ::testing::ElementsAre("a@x.test", "c@X.TEST"));
    EXPECT_EQ(groups[1].first, "y.test");
    EXPECT_THAT(groups[1].second, ::testing::ElementsAre("b@Y.test"));
}

// A received message names its attachments as its sender likes: nothing of a name may lead out
// of the folder the attachments are saved into, or hide the file.
TEST(SafeFileNameTest, NamesStayInsideTheFolder) {
    struct Case {
        std::string name;
        std::string safe;
    };
    // Both slash and backslash end a folder, and only what follows the last one is kept. Where
    // that leaves nothing, "." or "..", the name is built from the number passed, here 3. A
    // leading period becomes an underscore, control characters are dropped, and the bytes of
    // non-ASCII letters stay.
    const std::vector<Case> cases = {
        {"report.pdf", "report.pdf"},
        {"Grüße 2024.txt", "Grüße 2024.txt"},
        {"../../etc/passwd", "passwd"},
        {"/etc/passwd", "passwd"},
        {"C:\\Users\\ann\\notes.txt", "notes.txt"},
        {"..", "attachment-3"},
        {".", "attachment-3"},
        {"", "attachment-3"},
        {"dir/", "attachment-3"},
        {".bashrc", "_bashrc"},
        {"a\nb\x01\x7f.txt", "ab.txt"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SafeFileName(c.name, 3), c.safe) << c.name;
    }
}

}  // namespace
}  // namespace corvelin::cli
