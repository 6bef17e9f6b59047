/*
 * Checks that printf-style formatting returns results of any length whole, and that zero bytes are
 * turned into visible text.
 */
#include "dialogue/FormatText.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(FormatTextTest, FormatsAnyLength) {
    EXPECT_EQ(FormatText("%s on port %d", "mail.example.test", 25), "mail.example.test on port 25");
    EXPECT_EQ(FormatText("%s", std::string(5000, 'x').c_str()), std::string(5000, 'x'));
    EXPECT_EQ(FormatText("%s", ""), "");
}

TEST(FormatTextTest, ZeroBytesAreShownNotCut) {
    // Eight bytes, two of them zero, become ten characters.
    EXPECT_EQ(ShowZeroBytes(std::string("550 a\0b\0", 8)), "550 a\\0b\\0");
    EXPECT_EQ(ShowZeroBytes("plain"), "plain");
    EXPECT_EQ(ShowZeroBytes(std::string(1, '\0')), "\\0");
}

}  // namespace
