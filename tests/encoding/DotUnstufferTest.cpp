#include "encoding/DotUnstuffer.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "encoding/DotStuffer.h"

namespace {

struct UnstuffCase {
    const char* name;
    std::string in;
    std::string out;
    std::size_t taken;  // bytes of in that are data or the end-of-data line
    bool ended;
    bool atLineStart = true;
};

void PrintTo(const UnstuffCase& c, std::ostream* out) {
    *out << c.name;
}

// The whole input at once, then split in two at every place, then byte by byte: the state
// carries across pieces, so every feeding gives the same data, stops at the same byte and ends
// the same way.
class DotUnstufferTest : public ::testing::TestWithParam<UnstuffCase> {
protected:
    struct SFed {
        std::string out;
        std::size_t taken = 0;
        bool ended = false;
    };
    static SFed Feed(const UnstuffCase& c, const std::vector<std::string_view>& pieces) {
        CDotUnstuffer unstuffer(c.atLineStart);
        SFed fed;
        for (std::string_view piece : pieces) {
            const std::size_t taken = unstuffer.Feed(piece, fed.out);
            fed.taken += taken;
            if (taken < piece.size()) {
                EXPECT_TRUE(unstuffer.Ended());
                break;
            }
        }
        fed.ended = unstuffer.Ended();
        return fed;
    }
};

TEST_P(DotUnstufferTest, EveryFeedingGivesTheSameData) {
    const UnstuffCase& c = GetParam();
    const std::string_view in = c.in;
    std::vector<std::vector<std::string_view>> feedings = {{in}};
    for (std::size_t cut = 0; cut <= in.size(); ++cut) {
        feedings.push_back({in.substr(0, cut), in.substr(cut)});
    }
    std::vector<std::string_view> bytes;
    for (std::size_t i = 0; i < in.size(); ++i) {
        bytes.push_back(in.substr(i, 1));
    }
    feedings.push_back(bytes);
    for (const auto& pieces : feedings) {
        const SFed fed = Feed(c, pieces);
        EXPECT_EQ(fed.out, c.out) << pieces.size() << " pieces, first " << pieces[0].size();
        EXPECT_EQ(fed.taken, c.taken) << pieces.size() << " pieces, first " << pieces[0].size();
        EXPECT_EQ(fed.ended, c.ended) << pieces.size() << " pieces, first " << pieces[0].size();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rules, DotUnstufferTest,
    ::testing::Values(
        UnstuffCase{"Empty", "", "", 0, false},
        UnstuffCase{"LinesWithoutPeriodsPass", "a.b\r\nc.\r\n", "a.b\r\nc.\r\n", 9, false},
        // One leading period goes (RFC 1939 §3: the sender added it), whatever follows it.
        UnstuffCase{"DoubledPeriodLosesOne", "..a\r\n..\r\n", ".a\r\n.\r\n", 9, false},
        UnstuffCase{"SinglePeriodBeforeTextGoes", ".a\r\n", "a\r\n", 4, false},
        UnstuffCase{"TriplePeriodKeepsTwo", "...\r\n", "..\r\n", 5, false},
        UnstuffCase{"PeriodAndLoneCrKeepTheCr", ".\rx\r\n", "\rx\r\n", 5, false},
        UnstuffCase{"LineFeedAloneBeginsALine", "a\n..b\n.c", "a\n.b\nc", 8, false},
        // The end-of-data line: a lone period after CR LF, followed by CR LF.
        UnstuffCase{"EndOfDataLineEndsTheData", "a\r\n..b\r\n.\r\n+OK next\r\n", "a\r\n.b\r\n", 11,
                    true},
        UnstuffCase{"EndAtOnceIsEmptyData", ".\r\n+OK", "", 3, true},
        UnstuffCase{"EndAfterAnEmptyLine", "\r\n.\r\n", "\r\n", 5, true},
        UnstuffCase{"EndWaitsForItsLineFeed", "a\r\n.\r", "a\r\n", 5, false},
        UnstuffCase{"LonePeriodAfterBareLineFeedIsNoEnd", "a\n.\r\nb", "a\n\r\nb", 6, false},
        UnstuffCase{"LonePeriodLineInsideTextIsNoEnd", "a\r\n.b.\r\n", "a\r\nb.\r\n", 8, false},
        // Lines without a leading period pass as one run: the end needs the CR LF of the line
        // just before it, not of an earlier one.
        UnstuffCase{"EndFollowsTheLastOfSeveralLines", "a\nb\r\n.\r\n", "a\nb\r\n", 8, true},
        UnstuffCase{"BareLineFeedAfterSeveralLinesIsNoEnd", "a\r\nb\n.\r\n", "a\r\nb\n\r\n", 8,
                    false},
        // Continuing a line: the first byte does not begin one.
        UnstuffCase{"MidLineStartKeepsTheFirstPeriod", ".\r\n..x", ".\r\n.x", 6, false, false}),
    [](const ::testing::TestParamInfo<UnstuffCase>& row) { return std::string(row.param.name); });

// Whatever the text, stuffing it and ending the data gives it back, in any pieces: random texts
// made of the bytes that matter (periods, CR, LF), cut at random places.
TEST(DotUnstufferRoundTripTest, UnstuffingUndoesStuffing) {
    std::mt19937 random(1939);
    const char alphabet[] = {'.', '.', '\r', '\n', 'a'};
    for (int round = 0; round < 2000; ++round) {
        std::string text(random() % 40, ' ');
        for (char& c : text) {
            c = alphabet[random() % sizeof alphabet];
        }
        // The data phase ends the text's last line before the end-of-data line.
        const std::string data = text + (text.ends_with("\r\n") ? "" : "\r\n");
        const std::string wire = CDotStuffer().Stuff(data) + ".\r\n";
        CDotUnstuffer unstuffer;
        std::string back;
        std::size_t taken = 0;
        for (std::size_t at = 0; at < wire.size() && !unstuffer.Ended();) {
            const std::size_t piece = 1 + random() % 7;
            taken += unstuffer.Feed(std::string_view(wire).substr(at, piece), back);
            at += piece;
        }
        EXPECT_TRUE(unstuffer.Ended()) << round;
        EXPECT_EQ(taken, wire.size()) << round;
        EXPECT_EQ(back, data) << round;
    }
}

}  // namespace
