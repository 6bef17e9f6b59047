// The corvelin program as a whole: its commands, their help, and the exit status of bad usage.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/tools/corvelin/CliTest.h"

namespace corvelin::test {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

using CommandLineTest = CCliTest;

TEST_F(CommandLineTest, EveryCommandHasItsHelp) {
    const SProgramRun overview = Run({"--help"});
    EXPECT_EQ(overview.exitCode, 0);
    EXPECT_EQ(overview.err, "");
    for (const char* command : {"send", "pop3", "mx", "show", "register", "unregister"}) {
        // The line break and two spaces before the name and the space after it match an entry of
        // the command list, so a mention of "mx" inside a sentence would not pass.
        EXPECT_THAT(overview.out, HasSubstr(std::string("\n  ") + command + " ")) << command;
        const SProgramRun help = Run({command, "--help"});
        EXPECT_EQ(help.exitCode, 0) << command;
        EXPECT_THAT(help.out, StartsWith(std::string("usage: corvelin ") + command)) << command;
        EXPECT_EQ(help.err, "") << command;
    }
}

TEST_F(CommandLineTest, NoOrUnknownCommandIsBadUsage) {
    const SProgramRun none = Run({});
    EXPECT_EQ(none.exitCode, 2);
    EXPECT_EQ(none.out, "");
    EXPECT_THAT(none.err, StartsWith("usage: corvelin COMMAND"));
    // The misspelt name is followed by --help to show that the option does not turn an unknown
    // command into a successful help request: the status is still 2.
    const SProgramRun unknown = Run({"sendd", "--help"});
    EXPECT_EQ(unknown.exitCode, 2);
    EXPECT_THAT(unknown.err, StartsWith("corvelin: unknown command \"sendd\"\nusage:"));
}

TEST_F(CommandLineTest, UsageErrorsPointToTheHelp) {
    // A domain is given as well, so the unknown option is the one thing to complain about. The
    // whole error text is compared, including the hint.
    const SProgramRun run = Run({"mx", "--bogus", "example.test"});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "corvelin mx: unknown option --bogus\nTry \"corvelin mx --help\".\n");
}

}  // namespace
}  // namespace corvelin::test
