#include "platform/Bstr.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <utility>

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

// The address range of the mapping (one line of /proc/self/maps) that holds address.
std::pair<std::uintptr_t, std::uintptr_t> MappingAround(const void* address) {
    std::ifstream maps("/proc/self/maps");
    const auto at = reinterpret_cast<std::uintptr_t>(address);
    std::string line;
    while (std::getline(maps, line)) {
        const std::uintptr_t begin = std::stoull(line, nullptr, 16);
        const std::uintptr_t end = std::stoull(line.substr(line.find('-') + 1), nullptr, 16);
        if (at >= begin && at < end) {
            return {begin, end};
        }
    }
    return {0, 0};
}

// A small string and one large enough for a mapping of its own: shortening by a few characters
// moves nothing, lengthening keeps the text, and the large one stays one mapping from its start
// to its terminator (advice given to a part of it would split it).
TEST(BstrTest, ShrinkAndGrowKeepTheStringWhole) {
    for (UINT length : {100u, 3u << 20}) {
        BSTR text = corvelin::AllocBstrToFill(length);
        ASSERT_NE(text, nullptr);
        for (UINT i = 0; i < length; ++i) {
            text[i] = static_cast<OLECHAR>(u'a' + i % 26);
        }
        if (length > 1000) {
            const auto [begin, end] = MappingAround(text);
            EXPECT_LE(begin, reinterpret_cast<std::uintptr_t>(text) - 16);
            EXPECT_GE(end, reinterpret_cast<std::uintptr_t>(text + length + 1));
        }
        BSTR shorter = corvelin::ShrinkBstr(text, length - 3);
        EXPECT_EQ(shorter, text) << length;
        EXPECT_EQ(SysStringLen(shorter), length - 3);
        EXPECT_EQ(shorter[length - 3], 0);
        BSTR longer = corvelin::GrowBstr(shorter, 2 * length);
        ASSERT_NE(longer, nullptr);
        EXPECT_EQ(SysStringLen(longer), 2 * length);
        EXPECT_EQ(longer[2 * length], 0);
        EXPECT_EQ(longer[length - 4], static_cast<OLECHAR>(u'a' + (length - 4) % 26));
        if (length > 1000) {
            const auto [begin, end] = MappingAround(longer);
            EXPECT_LE(begin, reinterpret_cast<std::uintptr_t>(longer) - 16);
            EXPECT_GE(end, reinterpret_cast<std::uintptr_t>(longer + 2 * length + 1));
        }
        SysFreeString(longer);
    }
}

// A large string freed leaves its mapping for the next one of about its size, which then costs no
// fresh pages; a much smaller one does not take it.
TEST(BstrTest, FreedLargeStringServesTheNext) {
    const UINT length = 5u << 20;
    BSTR first = corvelin::AllocBstrToFill(length);
    ASSERT_NE(first, nullptr);
    first[0] = u'x';
    SysFreeString(first);
    BSTR small = corvelin::AllocBstrToFill(length / 4);
    BSTR second = corvelin::AllocBstrToFill(length - 1000);
    EXPECT_NE(small, first);
    EXPECT_EQ(second, first);
    EXPECT_EQ(SysStringLen(second), length - 1000);
    EXPECT_EQ(second[length - 1000], 0);
    SysFreeString(small);
    SysFreeString(second);
}

}  // namespace
