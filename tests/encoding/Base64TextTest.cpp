#include "encoding/Base64Text.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>

namespace corvelin {
namespace {

using namespace std::string_literals;

TEST(Base64Text, DecodesLinesLenientlyToTheExactBytes) {
    const std::pair<std::string, std::string> cases[] = {
        {"aGVsbG8=", "hello"},
        {"aGVs\r\nbG8=\r\n", "hello"},  // line breaks skipped
        {"aGV sbG8", "hello"},          // spaces too
        {"a!G@V#s$b%G^8&", "hello"},    // garbage outside the alphabet ignored
        {"AAEC/w==", "\0\1\2\xFF"s},    // zero bytes kept, padding adds none
        {"", ""},
    };
    for (const auto& [text, bytes] : cases) {
        std::string decoded = text;
        DecodeBase64Text(decoded);
        EXPECT_EQ(decoded, bytes) << text;
    }
}

// Decoding straight into a buffer of the room it asks for gives the bytes of the lenient decoder,
// for texts shorter than a slice and several slices long, with groups, line breaks and garbage
// falling across the slices' ends.
TEST(Base64Text, DecodedIntoItsRoomAsWhenAppended) {
    std::mt19937 random(24);
    const char alphabet[] = "ABCXYZabcxyz0189+/=\r\n \t!";
    for (std::size_t size : {0u, 1u, 5u, 77u, 65535u, 65536u, 65537u, 200003u}) {
        std::string text(size, 'A');
        for (char& c : text) {
            c = random() % 10 == 0 ? alphabet[random() % (sizeof alphabet - 1)]
                                   : alphabet[random() % 12];
        }
        std::string expected = text;
        DecodeBase64Text(expected);
        const auto out = std::make_unique<BYTE[]>(Base64DecodeRoom(size));
        const std::size_t length = DecodeBase64Into(text, out.get());
        EXPECT_TRUE(std::string(reinterpret_cast<const char*>(out.get()), length) == expected)
            << size;
    }
}

}  // namespace
}  // namespace corvelin
