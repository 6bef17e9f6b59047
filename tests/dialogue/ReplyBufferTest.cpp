#include "dialogue/ReplyBuffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Fills the whole room n times, as receives that take all they are offered do.
std::vector<std::size_t> CapacitiesWhileFilling(CReplyBuffer& buffer, int fills) {
    std::vector<std::size_t> capacities{buffer.Capacity()};
    for (int i = 0; i < fills; ++i) {
        const std::size_t room = buffer.Room();
        std::memset(buffer.Tail(), 'a' + i % 26, room);
        buffer.Commit(room);
        capacities.push_back(buffer.Capacity());
    }
    return capacities;
}

// The first growth adds exactly one step (256 + 4096 = 4352 bytes); every growth adds a whole
// number of steps and at least what the buffer held, so it doubles: 32 MiB take 14 growths,
// where one step at a time would take 8192 (and copy the text that many times).
TEST(ReplyBufferTest, GrowsInWholeStepsDoublingEachTime) {
    char start[256];
    char* grown = nullptr;
    CReplyBuffer buffer(start, sizeof start, &grown, 4096);
    const std::vector<std::size_t> capacities = CapacitiesWhileFilling(buffer, 14);
    EXPECT_EQ(capacities[1], 4352u);
    EXPECT_EQ(capacities[2], 12544u);
    for (std::size_t i = 1; i < capacities.size(); ++i) {
        const std::size_t added = capacities[i] - capacities[i - 1];
        EXPECT_EQ(added % 4096, 0u) << i;
        EXPECT_GE(added, capacities[i - 1]) << i;
    }
    EXPECT_GE(capacities.back(), std::size_t{32} << 20);
    delete[] grown;
}

// Text survives every growth, stays terminated, and ends up in the heap buffer handed out
// through the growth slot; the caller's buffer only ever holds the start.
TEST(ReplyBufferTest, ContentsSurviveGrowthInTheHandedOutBuffer) {
    char start[8];
    char* grown = nullptr;
    std::string expected;
    {
        CReplyBuffer buffer(start, sizeof start, &grown, 5);
        for (int i = 0; i < 200; ++i) {
            const std::string piece = std::to_string(i) + ",";
            buffer.Append(piece);
            expected += piece;
            ASSERT_EQ(buffer.View(), expected);
            ASSERT_EQ(buffer.View().data()[expected.size()], '\0');
        }
        ASSERT_NE(grown, nullptr);
        EXPECT_EQ(buffer.View().data(), grown);
        buffer.Truncate(3);
        EXPECT_EQ(buffer.View(), "0,1");
        EXPECT_EQ(grown[3], '\0');
    }
    EXPECT_STREQ(grown, "0,1");
    delete[] grown;
}

// Without a starting buffer or a growth slot the buffer starts on the heap and frees it itself.
TEST(ReplyBufferTest, WorksWithoutCallerBuffers) {
    CReplyBuffer buffer(nullptr, 0, nullptr, 0);
    EXPECT_EQ(buffer.Capacity(), 4096u);
    buffer.Append(std::string(10000, 'z'));
    EXPECT_EQ(buffer.View(), std::string(10000, 'z'));
}

}  // namespace
