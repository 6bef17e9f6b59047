#include "dialogue/SecretText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

// Whether every byte of the room that held a secret, capacity bytes from data, is zero. Clearing
// keeps the room (a string's clear never gives it back), so it can still be read.
bool AllZero(const char* data, std::size_t capacity) {
    return std::all_of(data, data + capacity, [](char c) { return c == '\0'; });
}

// A cleared secret leaves zero bytes behind, not only an empty text: in a string's own inline
// room, in a room reserved up front, and in the room a Reserve moved it to.
TEST(SecretTextTest, ClearLeavesTheSecretBytesZero) {
    const struct {
        const char* name;
        std::size_t reserve;
        std::size_t growTo;  // 0: no Reserve after the text
        std::string secret;
    } cases[] = {
        {"inline", 0, 0, "pa55"},
        {"reserved", 64, 0, std::string(40, 's')},
        {"moved by Reserve", 8, 200, std::string(100, 'm')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CSecretText text(c.reserve);
        text.Append(c.secret);
        if (c.growTo > 0) {
            text.Reserve(c.growTo);
        }
        const char* data = text.Text().data();
        const std::size_t capacity = text.Text().capacity();
        ASSERT_EQ(std::string(data, c.secret.size()), c.secret);
        text.Clear();
        EXPECT_EQ(text.Text(), "");
        ASSERT_EQ(text.Text().data(), data);
        ASSERT_EQ(text.Text().capacity(), capacity);
        EXPECT_TRUE(AllZero(data, capacity));
    }
}

TEST(SecretTextTest, ClearSecretLeavesAPlainStringZero) {
    for (const std::string& secret : {std::string("pa55"), std::string(300, 'p')}) {
        std::string password = secret;
        const char* data = password.data();
        const std::size_t capacity = password.capacity();
        corvelin::ClearSecret(password);
        EXPECT_EQ(password, "");
        ASSERT_EQ(password.data(), data);
        EXPECT_TRUE(AllZero(data, capacity)) << secret.size() << " bytes";
    }
}

}  // namespace
