/*
 * Pins down the memory layout of a BSTR and the length and null rules of the functions around it.
 * The pointer leads to the text, a four-byte count of bytes lies directly before it, and a zero
 * character follows it. Each test frees the strings it allocates, because ownership passes to the
 * caller.
 */
#include "platform/Bstr.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

namespace {

// Reads the length field just below the address the BSTR holds. memcpy avoids assumptions about
// alignment and aliasing; "abc" gives 3 * 2 = 6.
std::uint32_t Prefix(BSTR text) {
    std::uint32_t value = 0;
    std::memcpy(&value, reinterpret_cast<const char*>(text) - 4, 4);
    return value;
}

TEST(BstrTest, LayoutIsBytePrefixTextAndZero) {
    BSTR text = SysAllocString(u"abc");
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(Prefix(text), 6u);
    EXPECT_EQ(SysStringLen(text), 3u);
    EXPECT_EQ(SysStringByteLen(text), 6u);
    EXPECT_EQ(std::u16string(text), u"abc");
    EXPECT_EQ(text[3], u'\0');
    SysFreeString(text);
}

TEST(BstrTest, EmbeddedZerosKeepTheirLength) {
    const OLECHAR source[] = {u'a', 0, u'b'};
    // The length comes from the prefix, not from a search for a zero, which would stop after one
    // character here.
    BSTR text = SysAllocStringLen(source, 3);
    EXPECT_EQ(SysStringLen(text), 3u);
    EXPECT_EQ(std::u16string(text, 3), std::u16string(source, 3));
    EXPECT_EQ(text[3], u'\0');
    SysFreeString(text);

    BSTR zeros = SysAllocStringLen(nullptr, 4);
    EXPECT_EQ(SysStringLen(zeros), 4u);
    // Five characters are compared for a length of four, so the terminator is covered too.
    EXPECT_EQ(std::u16string(zeros, 5), std::u16string(5, u'\0'));
    SysFreeString(zeros);
}

TEST(BstrTest, ByteStringsMayHaveAnOddLength) {
    BSTR bytes = SysAllocStringByteLen("xyz", 3);
    EXPECT_EQ(SysStringByteLen(bytes), 3u);
    // Whole characters only: 3 bytes / 2 rounds down to 1.
    EXPECT_EQ(SysStringLen(bytes), 1u);
    const char* raw = reinterpret_cast<const char*>(bytes);
    EXPECT_EQ(std::string(raw, 3), "xyz");
    // Both the byte after the text and the following whole character are zero.
    EXPECT_EQ(raw[3], '\0');
    EXPECT_EQ(bytes[2], u'\0');
    SysFreeString(bytes);
}

TEST(BstrTest, NullCountsAsEmpty) {
    EXPECT_EQ(SysAllocString(nullptr), nullptr);
    EXPECT_EQ(SysStringLen(nullptr), 0u);
    EXPECT_EQ(SysStringByteLen(nullptr), 0u);
    SysFreeString(nullptr);

    // Unlike a null source, an empty one gives a real allocation with length 0, which has to be
    // freed.
    BSTR empty = SysAllocString(u"");
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(SysStringLen(empty), 0u);
    SysFreeString(empty);
}

TEST(BstrTest, LengthsBeyondThePrefixAreRefused) {
    // 0x80000000 characters are 0x100000000 bytes, one more than 32 bits can hold; a wrapped
    // product would be 0.
    EXPECT_EQ(SysAllocStringLen(nullptr, 0x80000000u), nullptr);
    EXPECT_EQ(SysAllocStringByteLen(nullptr, 0xFFFFFFFFu), nullptr);
}

TEST(BstrTest, ReAllocMayCopyFromTheStringItReplaces) {
    BSTR text = SysAllocString(u"hello world");
    // The source lies inside the string being replaced, so the new copy must exist before the old
    // memory is released.
    ASSERT_TRUE(SysReAllocString(&text, text + 6));
    EXPECT_EQ(std::u16string(text), u"world");
    ASSERT_TRUE(SysReAllocStringLen(&text, text + 1, 2));
    EXPECT_EQ(SysStringLen(text), 2u);
    EXPECT_EQ(std::u16string(text), u"or");
    // A null source succeeds and leaves text null, so nothing remains to be freed.
    ASSERT_TRUE(SysReAllocString(&text, nullptr));
    EXPECT_EQ(text, nullptr);
    EXPECT_FALSE(SysReAllocString(nullptr, u"x"));
}

}  // namespace
