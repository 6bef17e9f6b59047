/*
 * Checks that a text converted piece by piece through CBstrWriter equals the same text converted
 * at once by ToBstr. The writer is created with a byte budget, takes the pieces in order through
 * Append and hands over the BSTR in Finish. The parameterised tests repeat this for three code
 * pages, because the thread's page decides how bytes are read and whether a character can span two
 * pieces.
 */
#include "platform/BstrWriter.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "platform/Bstr.h"
#include "platform/CodePage.h"

namespace {

// Copies the BSTR and frees it, so the caller must not use the pointer again. A null is recorded
// as a failure and replaced by a marker text, which avoids reading through it.
std::u16string Take(BSTR text) {
    EXPECT_NE(text, nullptr);
    if (text == nullptr) {
        return u"(null)";
    }
    std::u16string wide(text, SysStringLen(text));
    EXPECT_EQ(text[wide.size()], u'\0');
    SysFreeString(text);
    return wide;
}

// The text converted in the given pieces.
std::u16string InPieces(const std::string& text, const std::vector<std::size_t>& cuts) {
    // The budget is the source size in bytes, not the number of resulting characters.
    corvelin::CBstrWriter writer(text.size());
    std::size_t from = 0;
    for (const std::size_t cut : cuts) {
        // Cuts are ascending offsets into the whole text, not piece lengths; cuts 2 and 3 give the
        // pieces [0,2), [2,3) and the rest.
        EXPECT_TRUE(writer.Append(std::string_view(text).substr(from, cut - from)));
        from = cut;
    }
    EXPECT_TRUE(writer.Append(std::string_view(text).substr(from)));
    return Take(writer.Finish());
}

class BstrWriterTest : public testing::TestWithParam<UINT> {
protected:
    void SetUp() override { ASSERT_TRUE(corvelin::SetThreadCodePage(GetParam())); }
    // The page belongs to the thread and would otherwise carry over into later tests.
    void TearDown() override { corvelin::SetThreadCodePage(1252); }
};

INSTANTIATE_TEST_SUITE_P(Pages, BstrWriterTest, testing::Values(1252u, 65001u, 28592u),
                         [](const testing::TestParamInfo<UINT>& p) {
                             return "Page" + std::to_string(p.param);
                         });

// Sequences of every length, malformed ones, and bytes that only complete a sequence: split
// anywhere (inside a sequence too), the pieces give what the whole text gives.
TEST_P(BstrWriterTest, EverySplitGivesTheWholeTextsResult) {
    // The second text is written as two literals because the A would otherwise be taken as another
    // hex digit of \x82.
    const std::string texts[] = {
        "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80!",
        "\xE2\x82"
        "A\xE2\x82\xAC\xE0\x80\x80\xF4\x90\x80\x80",
        "\xC3\xC3\xA9\x80\x80\xFF\xF0\x9F\x98",
        "plain ASCII, then \xE9 and \x80 as page 1252 writes them",
    };
    for (const std::string& text : texts) {
        const std::u16string whole = Take(corvelin::ToBstr(text));
        ASSERT_EQ(InPieces(text, {}), whole);
        // Both ends are included, so an empty first piece and an empty last piece are tried as
        // well.
        for (std::size_t cut = 0; cut <= text.size(); ++cut) {
            ASSERT_EQ(InPieces(text, {cut}), whole) << "cut at " << cut << " of " << text;
        }
        // Three appends with a single byte in the middle: a four-byte sequence may arrive as F0,
        // 9F, then 98 80, so the writer has to carry an unfinished sequence over more than one
        // call.
        for (std::size_t cut = 0; cut + 1 <= text.size(); ++cut) {
            ASSERT_EQ(InPieces(text, {cut, cut + 1}), whole) << "one-byte piece at " << cut;
        }
    }
}

TEST_P(BstrWriterTest, RandomPiecesOfLongTexts) {
    // The fixed seed makes a failing round repeatable.
    std::mt19937 random(9);
    static const char* const PIECES[] = {"abc",  "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80",
                                         "\xFF", "\x80",     "\xE2\x82",     "\r\n"};
    for (int round = 0; round < 200; ++round) {
        std::string text;
        while (text.size() < 3000) {
            text += PIECES[random() % 8];
        }
        std::vector<std::size_t> cuts;
        // The first cut lies at 0 to 49 and each further one 1 to 700 bytes on, which keeps the
        // cuts strictly ascending and inside the text, as InPieces needs.
        for (std::size_t at = random() % 50; at < text.size(); at += 1 + random() % 700) {
            cuts.push_back(at);
        }
        ASSERT_EQ(InPieces(text, cuts), Take(corvelin::ToBstr(text)));
    }
}

TEST_P(BstrWriterTest, RefusesMoreThanItWasSizedFor) {
    corvelin::CBstrWriter exact(6);
    EXPECT_TRUE(exact.Append("abc"));
    EXPECT_TRUE(exact.Append("def"));
    EXPECT_EQ(Take(exact.Finish()), u"abcdef");
    corvelin::CBstrWriter small(4);
    EXPECT_TRUE(small.Append("abc"));
    // 3 + 2 bytes exceed the budget of 4. The refusal is lasting: even an empty append then fails,
    // and Finish gives null instead of a partial text.
    EXPECT_FALSE(small.Append("de"));
    EXPECT_FALSE(small.Append(""));
    EXPECT_EQ(small.Finish(), nullptr);
    corvelin::CBstrWriter empty(0);
    // Finish without any append still gives an allocated empty string, not null.
    EXPECT_EQ(Take(empty.Finish()), u"");
}

}  // namespace
