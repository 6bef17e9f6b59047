#include "dialogue/ReplyReader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

#include "dialogue/MarkerFramer.h"
#include "platform/LastError.h"
#include "tests/support/FakeTicks.h"
#include "tests/support/MemorySource.h"

namespace {

using corvelin::test::CFakeTicks;
using corvelin::test::CMemorySource;
using Status = CReplyReader::Status;
using Limits = CReplyReader::Limits;

const char* StatusName(Status status) {
    switch (status) {
        case Status::Complete:
            return "Complete";
        case Status::TimedOut:
            return "TimedOut";
        case Status::Closed:
            return "Closed";
        case Status::SocketError:
            return "SocketError";
        case Status::TooLong:
            return "TooLong";
    }
    return "?";
}

// What one Read gave.
struct SOutcome {
    Status status;
    std::string text;
};

// A reader over an in-memory source on a fake clock. Reads start in a 16-byte buffer, so that
// nearly every reply makes the buffer grow.
class ReplyReaderTest : public ::testing::Test {
protected:
    SOutcome Read(CReplyFramer& framer, const Limits& limits) {
        char start[16];
        char* grown = nullptr;
        CReplyBuffer reply(start, sizeof start, &grown, 64);
        const Status status = m_reader.Read(reply, framer, limits);
        SOutcome outcome{status, std::string(reply.View())};
        EXPECT_EQ(reply.View().data()[reply.View().size()], '\0');
        delete[] grown;
        return outcome;
    }
    SOutcome ReadLine(const Limits& limits = Limits::ForStatus(2000, 1 << 20)) {
        CMarkerFramer framer("\r\n");
        return Read(framer, limits);
    }

    CFakeTicks m_ticks;
    CMemorySource m_source{m_ticks};
    CReplyReader m_reader{m_source, m_ticks};
};

// However the server cuts a multi-line reply and the reply after it into two pieces, the first
// read returns the first reply alone and the second read the rest.
TEST(ReplyReaderSplitTest, EveryTwoPieceSplitKeepsTheRepliesApart) {
    const std::string first = "+OK 2 messages\r\n1 120\r\n2 200\r\n.\r\n";
    const std::string second = "+OK next\r\n";
    const std::string both = first + second;
    for (std::size_t cut = 1; cut < both.size(); ++cut) {
        CFakeTicks ticks;
        CMemorySource source(ticks);
        source.Deliver(both.substr(0, cut)).Deliver(both.substr(cut), 10);
        CReplyReader reader(source, ticks);
        CReplyBuffer listing(nullptr, 0, nullptr, 8);
        CMarkerFramer endOfData("\r\n.\r\n");
        ASSERT_EQ(reader.Read(listing, endOfData, Limits::ForBulk(2000, 1 << 20)), Status::Complete)
            << cut;
        EXPECT_EQ(listing.View(), first) << cut;
        CReplyBuffer status(nullptr, 0, nullptr, 8);
        CMarkerFramer line("\r\n");
        ASSERT_EQ(reader.Read(status, line, Limits::ForStatus(2000, 1 << 20)), Status::Complete)
            << cut;
        EXPECT_EQ(status.View(), second) << cut;
        EXPECT_TRUE(reader.Pending().empty()) << cut;
    }
}

// A receive that fails or finds the peer gone ends the read with what came before it; nothing
// is kept for the next read.
TEST(ReplyReaderFailureTest, FailingAtReceiveNForEveryN) {
    const std::string reply = "+OK ready\r\n";
    for (int n = 1; n <= static_cast<int>(reply.size()); ++n) {
        const std::string before = reply.substr(0, static_cast<std::size_t>(n - 1));
        for (bool close : {false, true}) {
            CFakeTicks ticks;
            CMemorySource source(ticks);
            if (close) {
                source.Trickle(before, 0).Close();
            } else {
                source.Trickle(reply, 0).FailReceive(n, WSAECONNRESET);
            }
            CReplyReader reader(source, ticks);
            CReplyBuffer buffer(nullptr, 0, nullptr, 4);
            CMarkerFramer line("\r\n");
            WSASetLastError(0);
            const Status status = reader.Read(buffer, line, Limits::ForStatus(2000, 1 << 20));
            EXPECT_EQ(status, close ? Status::Closed : Status::SocketError) << n;
            EXPECT_EQ(WSAGetLastError(), close ? 0 : WSAECONNRESET) << n;
            EXPECT_EQ(buffer.View(), before) << n;
            EXPECT_TRUE(reader.Pending().empty()) << n;
        }
    }
}

TEST_F(ReplyReaderTest, FailingWaitIsASocketError) {
    m_source.Deliver("+OK", 0).FailWait(2, WSAENOTSOCK);
    const SOutcome outcome = ReadLine();
    EXPECT_EQ(outcome.status, Status::SocketError);
    EXPECT_EQ(outcome.text, "+OK");
    EXPECT_EQ(WSAGetLastError(), WSAENOTSOCK);
}

// One row per rule of the time limits, on the fake clock: the script, the limits, and what the
// read gives and when (fake milliseconds since the start; the clock starts just before the tick
// count wraps, so every row measures across the wrap).
struct TimeCase {
    const char* name;
    std::function<void(CMemorySource&)> script;
    Limits limits;
    Status status;
    std::string text;
    DWORD endsAt;
};

void PrintTo(const TimeCase& c, std::ostream* out) {
    *out << c.name;
}

class ReplyReaderTimeTest : public ReplyReaderTest,
                            public ::testing::WithParamInterface<TimeCase> {};

TEST_P(ReplyReaderTimeTest, EndsWhenTheRuleSays) {
    const TimeCase& c = GetParam();
    c.script(m_source);
    CMarkerFramer line("\r\n");
    WSASetLastError(0);
    const SOutcome outcome = Read(line, c.limits);
    EXPECT_EQ(outcome.status, c.status) << StatusName(outcome.status);
    EXPECT_EQ(outcome.text, c.text);
    EXPECT_EQ(m_ticks.Elapsed(), c.endsAt);
    if (c.status == Status::TimedOut) {
        EXPECT_EQ(WSAGetLastError(), WSAETIMEDOUT);
    }
}

std::string Repeated(std::size_t bytes) {
    return std::string(bytes, 'x');
}

INSTANTIATE_TEST_SUITE_P(
    Rules, ReplyReaderTimeTest,
    ::testing::Values(
        // Idle time-out: silence since the last byte, looked at between waits of 250 ms.
        TimeCase{"SilenceTimesOutAfterTheIdleTimeOutAndOneStep", [](CMemorySource&) {},
                 Limits::ForStatus(300, 1000), Status::TimedOut, "", 500},
        TimeCase{"PartialTextStaysWithTheTimeOut",
                 [](CMemorySource& s) { s.Deliver("+OK par", 100); }, Limits::ForStatus(300, 1000),
                 Status::TimedOut, "+OK par", 600},
        TimeCase{"DataRestartsTheIdleClock",
                 [](CMemorySource& s) { s.Trickle("+OK slow\r\n", 200); },
                 Limits::ForStatus(300, 1000), Status::Complete, "+OK slow\r\n", 2000},
        TimeCase{"ZeroTimeOutStillTakesWaitingBytes",
                 [](CMemorySource& s) { s.Deliver("+OK\r\n"); }, Limits::ForStatus(0, 1000),
                 Status::Complete, "+OK\r\n", 0},
        TimeCase{"ZeroTimeOutWaitsOneStep", [](CMemorySource&) {}, Limits::ForStatus(0, 1000),
                 Status::TimedOut, "", 250},
        TimeCase{"NoTimeOutWaitsForEver",
                 [](CMemorySource& s) { s.Deliver("+OK late\r\n", 36000000); },
                 Limits::ForStatus(CReplyReader::NO_TIMEOUT, 1000), Status::Complete,
                 "+OK late\r\n", 36000000},
        // Whole-reply bound of a status reply: ten idle time-outs, however steady the trickle.
        TimeCase{"EndlessTrickleEndsAfterTenIdlePeriods",
                 [](CMemorySource& s) { s.Trickle(Repeated(100), 100); },
                 Limits::ForStatus(300, 1000), Status::TimedOut, Repeated(31), 3100},
        TimeCase{"SlowReplyWithinTheBoundCompletes",
                 [](CMemorySource& s) { s.Trickle(Repeated(27) + "\r\n", 100); },
                 Limits::ForStatus(300, 1000), Status::Complete, Repeated(27) + "\r\n", 2900},
        // Low-speed limit of a bulk reply: 1 KiB in every idle period, however long the whole.
        TimeCase{"BulkTrickleBelowTheLowSpeedFails",
                 [](CMemorySource& s) { s.Trickle(Repeated(100), 100); },
                 Limits::ForBulk(300, 1 << 20), Status::TimedOut, Repeated(4), 400},
        // One chunk a second under an idle time-out of a second, so that each period holds one
        // chunk: LOW_SPEED_BYTES in it is enough, one byte less fails when the period closes.
        TimeCase{"BulkPeriodOneByteShortOfTheLowSpeedFails",
                 [](CMemorySource& s) {
                     const std::size_t chunk = CReplyReader::LOW_SPEED_BYTES - 1;
                     s.Deliver(Repeated(chunk), 1000).Deliver(Repeated(chunk), 1000);
                     s.Deliver(Repeated(chunk - 2) + "\r\n", 1000);
                 },
                 Limits::ForBulk(1000, 1 << 20), Status::TimedOut,
                 Repeated(CReplyReader::LOW_SPEED_BYTES - 1), 1250},
        TimeCase{"BulkPeriodOfExactlyTheLowSpeedPasses",
                 [](CMemorySource& s) {
                     const std::size_t chunk = CReplyReader::LOW_SPEED_BYTES;
                     s.Deliver(Repeated(chunk), 1000).Deliver(Repeated(chunk), 1000);
                     s.Deliver(Repeated(chunk - 2) + "\r\n", 1000);
                 },
                 Limits::ForBulk(1000, 1 << 20), Status::Complete,
                 Repeated(3 * CReplyReader::LOW_SPEED_BYTES - 2) + "\r\n", 3000},
        TimeCase{"BulkReplyOverASlowLinkArrives",
                 [](CMemorySource& s) {
                     for (int i = 0; i < 79; ++i) {
                         s.Deliver(Repeated(2048), 250);
                     }
                     s.Deliver(Repeated(2046) + "\r\n", 250);
                 },
                 Limits::ForBulk(300, 1 << 20), Status::Complete, Repeated(80 * 2048 - 2) + "\r\n",
                 20000}),
    [](const ::testing::TestParamInfo<TimeCase>& row) { return std::string(row.param.name); });

// The byte limit counts the bytes held: a reply of exactly maxBytes completes, one byte more
// fails, and the reader never asks for more than the limit leaves.
TEST_F(ReplyReaderTest, ByteLimitBoundsWhatIsHeld) {
    m_source.Deliver(Repeated(98) + "\r\n");
    EXPECT_EQ(ReadLine(Limits::ForStatus(2000, 100)).status, Status::Complete);

    m_source.Deliver(Repeated(5000) + "\r\n");
    WSASetLastError(0);
    const SOutcome outcome = ReadLine(Limits::ForStatus(2000, 100));
    EXPECT_EQ(outcome.status, Status::TooLong);
    EXPECT_EQ(outcome.text, Repeated(100));
    EXPECT_EQ(WSAGetLastError(), WSAEMSGSIZE);
}

// A framer that takes every byte after a two-byte head as it comes, and ends at "!".
class CTakingFramer : public CReplyFramer {
public:
    std::size_t CompleteLength(std::string_view data) override {
        const std::size_t end = data.find('!', m_fed);
        if (end != std::string_view::npos) {
            return end + 1;
        }
        m_fed = data.size();
        if (m_fed > 2) {
            m_taken.append(data.substr(2));
        }
        return 0;
    }
    STaken TakeBytes() override {
        const STaken taken{2, m_fed > 2 ? m_fed - 2 : 0};
        m_fed = std::min<std::size_t>(m_fed, 2);
        return taken;
    }
    bool TakesBytes() const override { return true; }

    std::string m_taken;

private:
    std::size_t m_fed = 0;
};

// Bytes a framer takes leave the buffer (its head stays), and the buffer does not grow for them
// however long the reply; the byte limit counts them all the same, on each side of the limit.
TEST_F(ReplyReaderTest, TakenBytesLeaveTheBufferAndStillCount) {
    const std::string body = Repeated(5000);
    for (std::size_t piece = 0; piece < body.size(); piece += 10) {
        m_source.Deliver(body.substr(piece, 10));
    }
    m_source.Deliver("!");
    CTakingFramer framer;
    char start[16];
    CReplyBuffer reply(start, sizeof start, nullptr, 64);
    ASSERT_EQ(m_reader.Read(reply, framer, Limits::ForBulk(2000, 5001)), Status::Complete);
    EXPECT_EQ(reply.Capacity(), sizeof start);
    // The head, what came with the end in its last piece, and the end.
    EXPECT_EQ(reply.View().substr(0, 2), "xx");
    EXPECT_EQ(reply.View().back(), '!');
    EXPECT_EQ(framer.m_taken.size() + reply.View().size(), 5001u);
    m_reader.Discard();

    m_source.Deliver(body + "!");
    CTakingFramer tooLong;
    CReplyBuffer again(start, sizeof start, nullptr, 64);
    EXPECT_EQ(m_reader.Read(again, tooLong, Limits::ForBulk(2000, 5000)), Status::TooLong);
    EXPECT_LE(tooLong.m_taken.size() + again.View().size(), 5000u);
}

// A reply that the kept bytes already hold is returned without a wait or a receive.
TEST_F(ReplyReaderTest, KeptReplyNeedsNoReceive) {
    m_source.Deliver("+A\r\n+B\r\n+C");
    EXPECT_EQ(ReadLine().text, "+A\r\n");
    const int receives = m_source.Receives();
    EXPECT_EQ(ReadLine().text, "+B\r\n");
    EXPECT_EQ(m_source.Receives(), receives);
    EXPECT_EQ(m_ticks.Elapsed(), 0u);
    EXPECT_EQ(m_reader.Pending(), "+C");
    m_reader.Discard();
    EXPECT_EQ(ReadLine(Limits::ForStatus(0, 100)).text, "");
}

// A reply far larger than the starting buffer arrives whole, in many pieces.
TEST_F(ReplyReaderTest, LargeReplyInManyPieces) {
    std::string reply;
    for (int i = 0; i < 3000; ++i) {
        reply += "line " + std::to_string(i) + "\r\n";
    }
    reply += ".\r\n";
    for (std::size_t at = 0; at < reply.size(); at += 1000) {
        m_source.Deliver(reply.substr(at, 1000), 1);
    }
    CMarkerFramer endOfData("\r\n.\r\n");
    const SOutcome outcome = Read(endOfData, Limits::ForBulk(2000, 1 << 20));
    EXPECT_EQ(outcome.status, Status::Complete);
    EXPECT_EQ(outcome.text, reply);
}

}  // namespace
