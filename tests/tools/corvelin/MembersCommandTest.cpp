// corvelin members against the built component, and the README's copy of what it prints.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "tests/tools/corvelin/CliTest.h"

namespace corvelin::test {
namespace {

using ::testing::HasSubstr;

class MembersCommandTest : public CCliTest {};

// Members of the later interfaces appear with the class whose objects answer them; properties
// are one row with their get and put, methods show their arguments.
TEST_F(MembersCommandTest, ListsEveryInterfaceAnObjectAnswers) {
    const SProgramRun run = Run({"members"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    for (const char* part :
         {"### SMTP\n\n#### `ISMTP`", "#### `ISMTPTransport`", "#### `IPOP3Transport`",
          "| `Sender` | property | text | Sender address |",
          "| `LastCommandResponse` | read-only | text |",
          "| `SaveAttachment(Index: number, FilePath: text)` | method |  |",
          "| `PriorityLevel` | property | _MessagePriorityLevel |",
          "- `_SMTPLoginMethod`: `NoLoginMethod` = 0, `CramMD5Method` = 1"}) {
        EXPECT_THAT(run.out, HasSubstr(part));
    }
}

TEST_F(MembersCommandTest, ReadmeReferenceIsCurrent) {
    std::ifstream in(CORVELIN_README, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    const std::string readme = text.str();
    const std::string begin = "<!-- member reference: begin -->\n";
    const std::size_t start = readme.find(begin);
    const std::size_t end = readme.find("<!-- member reference: end -->");
    ASSERT_NE(start, std::string::npos);
    ASSERT_NE(end, std::string::npos);
    const SProgramRun run = Run({"members"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(readme.substr(start + begin.size(), end - start - begin.size()), run.out)
        << "README.md's member reference is not the type library's: run scripts/member-reference";
}

}  // namespace
}  // namespace corvelin::test
