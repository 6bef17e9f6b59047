/*
 * Checks how bytes that arrive in pieces are classed as ASCII, UTF-8 or neither. A scan is fed
 * through Add, and Result is asked after the last piece; IsUtf8 must give a matching answer for
 * the whole text.
 */
#include "encoding/Utf8Scan.h"

#include <gtest/gtest.h>

#include <string>

namespace corvelin {
namespace {

using Kind = CUtf8Scan::Kind;

// Each row is scanned whole and in every two-piece split, so that a character split between
// two pieces is judged as one.
TEST(Utf8Scan, KindOfEveryRowInEveryTwoPieceSplit) {
    struct Row {
        const char* label;
        std::string bytes;
        Kind kind;
    };
    // Several rows are neighbours across a limit: F4 8F BF BF is U+10FFFF and F4 90 80 80 the
    // value after it, while E0 9F BF would spell U+07FF, which fits in two bytes.
    const Row rows[] = {
        {"empty", "", Kind::Ascii},
        {"7-bit with zero and DEL", std::string("a\0b\x7F", 4), Kind::Ascii},
        {"two-byte", "caf\xC3\xA9", Kind::Utf8},
        {"three-byte", "\xE2\x82\xAC", Kind::Utf8},
        {"four-byte, highest", "\xF4\x8F\xBF\xBF", Kind::Utf8},
        {"lowest three-byte after the two-byte range", "\xE0\xA0\x80", Kind::Utf8},
        {"Latin-1", "caf\xE9", Kind::Other},
        {"lone continuation", "\x80", Kind::Other},
        {"overlong two-byte", "\xC0\xAF", Kind::Other},
        {"overlong three-byte", "\xE0\x9F\xBF", Kind::Other},
        {"surrogate", "\xED\xA0\x80", Kind::Other},
        {"last before the surrogates", "\xED\x9F\xBF", Kind::Utf8},
        {"above U+10FFFF", "\xF4\x90\x80\x80", Kind::Other},
        {"cut short at the end", "ab\xE2\x82", Kind::Other},
        {"lead byte where a continuation belongs", "\xC3\xC3\xA9", Kind::Other},
        {"beyond the last lead byte", "\xF5\x80\x80\x80", Kind::Other},
    };
    for (const Row& row : rows) {
        // Splits at 0 and at the full size make one piece empty, which must not change the
        // verdict.
        for (std::size_t split = 0; split <= row.bytes.size(); ++split) {
            CUtf8Scan scan;
            scan.Add(std::string_view(row.bytes).substr(0, split));
            scan.Add(std::string_view(row.bytes).substr(split));
            EXPECT_EQ(scan.Result(), row.kind) << row.label << ", split at " << split;
        }
        // Plain ASCII counts as UTF-8 here, the empty text included.
        EXPECT_EQ(IsUtf8(row.bytes), row.kind != Kind::Other) << row.label;
    }
}

}  // namespace
}  // namespace corvelin
