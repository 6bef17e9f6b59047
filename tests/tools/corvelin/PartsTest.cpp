// The corvelin program's parts that judge what users and senders give it: option parsing,
// server addresses and the file names of saved attachments.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/corvelin/Arguments.h"
#include "tools/corvelin/AttachmentFiles.h"
#include "tools/corvelin/Failure.h"
#include "tools/corvelin/ServerAddress.h"

namespace corvelin::cli {
namespace {

// Checks how command-line words, a server address and an attachment name become values or are
// refused, without starting the program or a server. Each table row pairs an input with the
// expected result, and a refusal must arrive as a CFailure. OPTIONS is the grammar for the word
// tests: "to" takes a value once, "attach" takes a value and may repeat, and "ip" is a switch.
// ParseError turns the exception into text, so accepted and refused words fit in one table.
constexpr SOption OPTIONS[] = {{"to"}, {"attach", true, true}, {"ip", false, false}};

// Parses words; the usage error's text, or "" when they parse.
std::string ParseError(const std::vector<std::string>& words) {
    try {
        // Parsing happens in the constructor, so building the object is the whole check.
        CArguments arguments(words, OPTIONS);
        return "";
    } catch (const CFailure& failure) {
        EXPECT_EQ(failure.ExitStatus(), EXIT_USAGE);
        return failure.what();
    }
}

TEST(ArgumentsTest, ValuesSwitchesAndOperands) {
    // The word "--" ends the options, so "--not-option" and "-" join "get" among the operands, in
    // the order given.
    const std::vector<std::string> words = {"get",   "--to", "a@x", "--attach=one", "--attach",
                                            "--two", "--ip", "--",  "--not-option", "-"};
    const CArguments arguments(words, OPTIONS);
    EXPECT_EQ(arguments.Value("to"), "a@x");
    // A value may itself begin with "--": it is taken because the option wants one.
    EXPECT_THAT(arguments.Values("attach"), ::testing::ElementsAre("one", "--two"));
    EXPECT_TRUE(arguments.Has("ip"));
    EXPECT_FALSE(arguments.HelpWanted());
    EXPECT_THAT(arguments.Operands(), ::testing::ElementsAre("get", "--not-option", "-"));
    EXPECT_EQ(arguments.Value("missing", "fallback"), "fallback");
}

TEST(ArgumentsTest, RejectedWordsAreUsageErrors) {
    struct Case {
        std::vector<std::string> words;
        std::string error;
    };
    // The last row must parse: "--to=" has an empty value, not a missing one as in the "--to" row,
    // and --help is accepted although OPTIONS does not list it.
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
    const auto number = [&](const std::string& text) {
        const std::vector<std::string> words = {"--priority", text};
        return CArguments(words, NUMBER).Number("priority", 1, 5, 3);
    };
    EXPECT_EQ(number("1"), 1);
    EXPECT_EQ(number("5"), 5);
    // The limits 1 and 5 are themselves valid. An empty value is an error and does not select the
    // fallback 3, and a number too long for the range must still end in CFailure, not in another
    // exception.
    for (const char* bad : {"0", "6", "-1", "2x", "", " 2", "99999999999"}) {
        EXPECT_THROW(number(bad), CFailure) << bad;
    }
    EXPECT_EQ(CArguments({}, NUMBER).Number("priority", 1, 5, 3), 3);
}

TEST(ServerAddressTest, HostsPortsAndIPv6Literals) {
    struct Case {
        std::string text;
        std::string host;
        LONG port;
    };
    // 25 is the default passed in. An IPv6 literal needs brackets to carry a port: "::1" is taken
    // whole as the host, while "[::1]:2525" splits.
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
    // A colon promises a port, so "host:" is refused and does not fall back to 25; 65536 is one
    // above the highest port.
    for (const char* bad :
         {"", ":25", "host:", "host:0", "host:65536", "host:x", "[::1", "[::1]x", "[]:25"}) {
        EXPECT_THROW(ParseServerAddress(bad, 25), CFailure) << bad;
    }
}

// A received message names its attachments as its sender likes: nothing of a name may lead out
// of the folder the attachments are saved into, or hide the file.
TEST(SafeFileNameTest, NamesStayInsideTheFolder) {
    struct Case {
        std::string name;
        std::string safe;
    };
    // Everything up to the last slash or backslash is dropped. When nothing usable is left, as
    // with "dir/" or "..", the number passed in (3) makes the name "attachment-3". Control
    // characters vanish, while UTF-8 letters stay.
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
