/*
 * Runs a table of texts through corvelin::WithCrLfLineEnds and compares each result byte for byte,
 * with one named test per row, so that a failure tells which kind of line end went wrong.
 */
#include "message/CrLfText.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct CrLfCase {
    const char* name;
    std::string in;
    std::string out;
};

void PrintTo(const CrLfCase& c, std::ostream* out) {
    *out << c.name;
}

class WithCrLfLineEndsTest : public ::testing::TestWithParam<CrLfCase> {};

// Every kind of line end becomes one CR LF, wherever it stands and whatever stands beside it;
// the bytes between them stay.
TEST_P(WithCrLfLineEndsTest, MakesEveryLineEndOneCrLf) {
    EXPECT_EQ(corvelin::WithCrLfLineEnds(GetParam().in), GetParam().out);
}

// Only a CR directly followed by LF is one line end. In "a\r\r\nb" the first CR stands alone and
// the CR LF after it is a second line end, so two CR LF come out; "\n\r" gives two as well.
INSTANTIATE_TEST_SUITE_P(
    LineEnds, WithCrLfLineEndsTest,
    ::testing::Values(CrLfCase{"Empty", "", ""}, CrLfCase{"NoLineEnd", "a b", "a b"},
                      CrLfCase{"CrLfStays", "a\r\nb\r\n", "a\r\nb\r\n"},
                      CrLfCase{"LoneLfAndLoneCr", "a\nb\rc", "a\r\nb\r\nc"},
                      CrLfCase{"CrBeforeCrLfIsTwoLineEnds", "a\r\r\nb", "a\r\n\r\nb"},
                      CrLfCase{"LfCrIsTwoLineEnds", "a\n\rb", "a\r\n\r\nb"},
                      CrLfCase{"LoneCrsAfterLfs", "\n\n\r\r", "\r\n\r\n\r\n\r\n"},
                      CrLfCase{"CrAtTheEnd", "a\nb\r", "a\r\nb\r\n"},
                      CrLfCase{"EightBitBytesStay", "\xE9\n\xFF", "\xE9\r\n\xFF"}),
    [](const ::testing::TestParamInfo<CrLfCase>& row) { return std::string(row.param.name); });

}  // namespace
