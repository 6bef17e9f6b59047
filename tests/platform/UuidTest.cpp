/*
 * Checks that new UUIDs have the version 4 layout, both as text and in the fields of a GUID, and
 * that repeated calls give different values.
 */
#include "platform/Uuid.h"

#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <string>

namespace {

TEST(UuidTest, TextIsLowerCaseVersion4) {
    std::set<std::string> seen;
    for (int i = 0; i < 200; ++i) {
        const std::string text = corvelin::NewUuidText();
        ASSERT_EQ(text.size(), 36u);
        for (std::size_t p = 0; p < text.size(); ++p) {
            const bool dash = p == 8 || p == 13 || p == 18 || p == 23;
            if (dash) {
                EXPECT_EQ(text[p], '-') << text;
            } else {
                EXPECT_TRUE(std::isxdigit(static_cast<unsigned char>(text[p])) &&
                            !std::isupper(static_cast<unsigned char>(text[p])))
                    << text;
            }
        }
        // Position 14 opens the third group and holds the version. Position 19 opens the fourth;
        // its top two bits are 10, which leaves only 8, 9, a and b.
        EXPECT_EQ(text[14], '4') << text;
        EXPECT_NE(std::string("89ab").find(text[19]), std::string::npos) << text;
        seen.insert(text);
    }
    EXPECT_EQ(seen.size(), 200u);
}

TEST(UuidTest, GuidCarriesVersionAndVariantInItsFields) {
    const GUID first = corvelin::NewGuid();
    const GUID second = corvelin::NewGuid();
    EXPECT_NE(first, second);
    EXPECT_EQ(first.Data3 >> 12, 4);
    EXPECT_EQ(first.Data4[0] & 0xC0, 0x80);
}

}  // namespace
