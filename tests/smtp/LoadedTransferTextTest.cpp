#include "smtp/LoadedTransferText.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Every line end becomes CR LF, a CR LF stays one, and exactly one line end leaves the end.
TEST(LoadedTransferText, EndsEveryLineInCrLfAndLeavesTheLastToTheEndOfData) {
    const struct {
        const char* raw;
        const char* sent;
    } cases[] = {
        {"a\r\nb\r\n", "a\r\nb"},   {"a\nb\n", "a\r\nb"},
        {"a\rb\r", "a\r\nb"},       {"a\r\n\nb", "a\r\n\r\nb"},
        {"a\n\r\nb", "a\r\n\r\nb"}, {"body\r\n\r\n", "body\r\n"},
        {"no end", "no end"},       {"\n", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LoadedTransferText(c.raw), c.sent) << c.raw;
    }
    EXPECT_EQ(LoadedTransferText(std::string("z\0y\n", 4)), std::string("z\0y", 3));
}

}  // namespace
