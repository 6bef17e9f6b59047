#include "encoding/Base64Text.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace corvelin
