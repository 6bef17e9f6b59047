#include "encoding/CharsetCharacters.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace corvelin {
namespace {

// The lengths of the characters text splits into.
std::vector<std::size_t> Lengths(const std::string& text, CharacterForm form) {
    std::vector<std::size_t> lengths;
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t end = CharacterEnd(text, i, form);
        lengths.push_back(end - i);
        i = end;
    }
    return lengths;
}

TEST(CharsetCharacters, SplitsTextIntoTheCharactersOfItsCharset) {
    struct Case {
        const char* charset;
        std::string text;
        std::vector<std::size_t> lengths;
    };
    const Case cases[] = {
        {"UTF-8", "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", {1, 2, 3, 4}},
        // A stray continuation byte is a character alone; a cut-off sequence ends with the text.
        {"utf-8",
         "\x80"
         "a\xE2\x82",
         {1, 1, 2}},
        {"Shift_JIS",
         "\x95\x5C"
         "a\xB1\xE0\x40",
         {2, 1, 1, 2}},
        {"big5", "\xA4\x40\x5C", {2, 1}},
        {"euc-jp", "\xA4\xA2\x8E\xB1\x8F\xB0\xA1z", {2, 2, 3, 1}},
        {"gb18030", "\x81\x30\x81\x30\xB0\xA1", {4, 2}},
        {"iso-8859-7", "\xE1\xE2", {1, 1}},
        {"x-unknown", "\xE1\xE2", {1, 1}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Lengths(c.text, CharacterFormOf(c.charset)), c.lengths) << c.charset;
    }
}

}  // namespace
}  // namespace corvelin
