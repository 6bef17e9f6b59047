// The readers of CPOP3Client over an in-memory source on a fake clock: what each reply gives,
// the last response and last error each failure leaves, and when each read ends.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

#include "platform/LastError.h"
#include "pop3/POP3Client.h"
#include "tests/support/FakeTicks.h"
#include "tests/support/MemorySource.h"

namespace {

using corvelin::test::CFakeTicks;
using corvelin::test::CMemorySource;
using Kind = SDialogueOutcome::Kind;

// Put in place before a read, this text makes the three outcomes for the last response
// distinguishable: still there means the read left it alone, empty means the read took it over but
// had received nothing, and other text is what the failed read had received.
const char* const EARLIER = "-ERR an earlier failure";

// Makes the client's counters and listings public for the tests and starts it with a last response
// already set, as if a command had failed before. The constructor takes the byte source and the
// clock from outside, so no socket is involved.
class CFakeClient : public CPOP3Client {
public:
    CFakeClient(CByteSource& source, CTickSource& ticks) : CPOP3Client(source, ticks) {
        m_lastResponse = EARLIER;
    }
    using CPOP3Client::m_messageCount;
    using CPOP3Client::m_sizes;
    using CPOP3Client::m_uids;
};

class POP3ReaderTest : public ::testing::Test {
protected:
    // Declaration order matters: the source is built from the clock, and the client from both.
    // Because source and client are given the same clock, a wait in the client is what makes
    // scripted bytes fall due, and hours of waiting cost no real time.
    CFakeTicks m_ticks;
    CMemorySource m_source{m_ticks};
    CFakeClient m_client{m_source, m_ticks};
};

enum class Reader { StatusLine, Stat, List, Retr };

const char* ReaderName(Reader reader) {
    switch (reader) {
        case Reader::StatusLine:
            return "ReadStatusLine";
        case Reader::Stat:
            return "ReadStatResponse";
        case Reader::List:
            return "ReadListResponse";
        case Reader::Retr:
            return "ReadMultiLineResponse";
    }
    // The switch names each enumerator and has no default, so a compiler that warns about
    // unhandled enumerators can point here when a reader is added. This line serves only a value
    // outside the enumeration.
    return "?";
}

struct ReadCase {
    const char* name;
    Reader reader;
    std::function<void(CMemorySource&)> script;
    bool ok;
    SDialogueOutcome::Kind outcome;
    std::string lastResponse;  // after the read, which began with EARLIER
    int lastError;             // checked on failures that set one (-1: not checked)
    DWORD endsAt;              // fake milliseconds since the start
    LONG timeout = 2000;
};

// GoogleTest finds this by argument-dependent lookup and so prints the row's name in its messages
// instead of a dump of the struct's bytes. It has to stay in the same namespace as ReadCase.
void PrintTo(const ReadCase& c, std::ostream* out) {
    *out << c.name;
}

class POP3ReadTest : public POP3ReaderTest, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(POP3ReadTest, EndsAndReportsAsTheRuleSays) {
    const ReadCase& c = GetParam();
    c.script(m_source);
    m_client.SetTimeout(c.timeout);
    WSASetLastError(0);
    bool ok = false;
    LONG count = 0;
    LONG size = 0;
    std::string text;
    switch (c.reader) {
        case Reader::StatusLine:
            ok = m_client.ReadStatusLine();
            break;
        case Reader::Stat:
            ok = m_client.ReadStatResponse(count, size);
            break;
        case Reader::List:
            ok = m_client.ReadListResponse(3);
            break;
        case Reader::Retr:
            ok = m_client.ReadMultiLineResponse(text, 100);
            break;
    }
    EXPECT_EQ(ok, c.ok) << ReaderName(c.reader);
    EXPECT_EQ(m_client.Outcome().kind, c.outcome);
    EXPECT_EQ(m_client.Outcome().socketError, c.outcome == Kind::SocketError ? c.lastError : 0);
    EXPECT_EQ(m_client.GetLastResponse(), c.lastResponse);
    if (c.lastError >= 0) {
        EXPECT_EQ(WSAGetLastError(), c.lastError);
    }
    EXPECT_EQ(m_ticks.Elapsed(), c.endsAt);
}

// GoogleTest builds the test's name from this, so a row's name may hold only letters, digits and
// underscores and must be unique within its suite.
std::string CaseName(const ::testing::TestParamInfo<ReadCase>& row) {
    return row.param.name;
}

INSTANTIATE_TEST_SUITE_P(
    StatusLines, POP3ReadTest,
    ::testing::Values(
        ReadCase{"SplitAfterPlusO", Reader::StatusLine,
                 [](CMemorySource& s) { s.Deliver("+O").Deliver("K ready\r\n", 100); }, true,
                 Kind::Ok, EARLIER, -1, 100},
        ReadCase{"LongerThanTheFirstBuffer", Reader::StatusLine,
                 [](CMemorySource& s) { s.Deliver("+OK " + std::string(6000, 'x') + "\r\n"); },
                 true, Kind::Ok, EARLIER, -1, 0},
        ReadCase{"NegativeLeavesItsLine", Reader::StatusLine,
                 [](CMemorySource& s) { s.Deliver("-ERR bad\r\n"); }, false, Kind::Refused,
                 "-ERR bad", WSAEPROTONOSUPPORT, 0},
        ReadCase{"PositiveInLowerCase", Reader::StatusLine,
                 [](CMemorySource& s) { s.Deliver("+ok\r\n"); }, true, Kind::Ok, EARLIER, -1, 0},
        ReadCase{"SilenceTimesOut", Reader::StatusLine,
                 [](CMemorySource& s) { s.Deliver("+OK par", 100); }, false, Kind::TimedOut,
                 "+OK par", WSAETIMEDOUT, 2350},
        ReadCase{"ZeroTimeOutTakesWaitingData", Reader::StatusLine,
                 [](CMemorySource& s) { s.Deliver("+OK\r\n"); }, true, Kind::Ok, EARLIER, -1, 0, 0},
        ReadCase{"ZeroTimeOutWaitsOneStep", Reader::StatusLine, [](CMemorySource&) {}, false,
                 Kind::TimedOut, "", WSAETIMEDOUT, 250, 0},
        ReadCase{"NegativeTimeOutWaitsForData", Reader::StatusLine,
                 [](CMemorySource& s) { s.Deliver("+OK late\r\n", 36000000); }, true, Kind::Ok,
                 EARLIER, -1, 36000000, -1},
        // Every byte restarts the idle clock: one byte a second never times out at 2000 ms.
        ReadCase{"TrickleOfOneBytePerSecond", Reader::StatusLine,
                 [](CMemorySource& s) { s.Trickle("+OK slow\r\n", 1000); }, true, Kind::Ok, EARLIER,
                 -1, 10000},
        // A line that never ends is not taken in past its bound.
        ReadCase{"BeyondItsBound", Reader::StatusLine,
                 [](CMemorySource& s) { s.Deliver("+OK " + std::string(100000, 'x')); }, false,
                 Kind::TooLong, "+OK " + std::string(CPOP3Client::MAX_STATUS_BYTES - 4, 'x'),
                 WSAEMSGSIZE, 0},
        ReadCase{"PeerClosesMidLine", Reader::StatusLine,
                 [](CMemorySource& s) { s.Deliver("+OK hal").Close(10); }, false, Kind::Closed,
                 "+OK hal", 0, 10},
        // The socket's own error stays beside the outcome, for the object's words.
        ReadCase{"ReceiveFails", Reader::StatusLine,
                 [](CMemorySource& s) { s.Deliver("+OK\r\n").FailReceive(1, WSAECONNRESET); },
                 false, Kind::SocketError, "", WSAECONNRESET, 0}),
    CaseName);

INSTANTIATE_TEST_SUITE_P(
    StatAndListings, POP3ReadTest,
    ::testing::Values(
        ReadCase{"StatPositive", Reader::Stat,
                 [](CMemorySource& s) { s.Deliver("+OK 3 4500\r\n"); }, true, Kind::Ok, EARLIER, -1,
                 0},
        // Only this reader wants the capitals; the text of the reply is not kept.
        ReadCase{"StatInLowerCase", Reader::Stat,
                 [](CMemorySource& s) { s.Deliver("+ok 3 4500\r\n"); }, false, Kind::Malformed,
                 EARLIER, -1, 0},
        ReadCase{"StatWithoutSize", Reader::Stat, [](CMemorySource& s) { s.Deliver("+OK 3\r\n"); },
                 false, Kind::Malformed, EARLIER, -1, 0},
        ReadCase{"StatNegative", Reader::Stat,
                 [](CMemorySource& s) { s.Deliver("-ERR locked\r\n"); }, false, Kind::Refused,
                 "-ERR locked", WSAEPROTONOSUPPORT, 0},
        ReadCase{"ListEmptyMailbox", Reader::List,
                 [](CMemorySource& s) { s.Deliver("+OK\r\n.\r\n"); }, true, Kind::Ok, EARLIER, -1,
                 0},
        // A negative reply to a multi-line command is one line: it ends the read at once.
        ReadCase{"ListNegativeEndsAtOnce", Reader::List,
                 [](CMemorySource& s) { s.Deliver("-ERR locked\r\n"); }, false, Kind::Refused,
                 "-ERR locked", WSAEPROTONOSUPPORT, 0},
        ReadCase{"RetrNegativeEndsAtOnce", Reader::Retr,
                 [](CMemorySource& s) { s.Deliver("-ERR no such message\r\n", 20); }, false,
                 Kind::Refused, "-ERR no such message", WSAEPROTONOSUPPORT, 20},
        ReadCase{"RetrWithoutEndTimesOut", Reader::Retr,
                 [](CMemorySource& s) { s.Deliver("+OK\r\nline\r\n"); }, false, Kind::TimedOut,
                 "+OK\r\nline\r\n", WSAETIMEDOUT, 2250},
        // A listing or message must bring 1 KiB in every time-out period.
        ReadCase{"RetrTrickleBelowTheLowSpeedFails", Reader::Retr,
                 [](CMemorySource& s) { s.Trickle("+OK\r\n" + std::string(100, 'x'), 100); }, false,
                 Kind::TimedOut, "+OK\r\n" + std::string(16, 'x'), WSAETIMEDOUT, 2100}),
    CaseName);

TEST_F(POP3ReaderTest, StatSetsCountSizeAndMessageCount) {
    m_source.Deliver("+OK 3 4500\r\n");
    LONG count = 0;
    LONG size = 0;
    ASSERT_TRUE(m_client.ReadStatResponse(count, size));
    EXPECT_EQ(count, 3);
    EXPECT_EQ(size, 4500);
    EXPECT_EQ(m_client.m_messageCount, 3);
}

TEST_F(POP3ReaderTest, StatWithoutSizeStillSetsTheCount) {
    m_source.Deliver("+OK 7\r\n");
    LONG count = 0;
    // The -1 must survive: a missing size fails the read without writing to the argument, although
    // the count before it has already been stored in both places.
    LONG size = -1;
    EXPECT_FALSE(m_client.ReadStatResponse(count, size));
    EXPECT_EQ(count, 7);
    EXPECT_EQ(size, -1);
    EXPECT_EQ(m_client.m_messageCount, 7);
}

// A listing holds at most as many lines as STAT counted: one with more fails whole (10040,
// its status line as the last response, the old listing kept), one with fewer fills what it
// holds, and a STAT count far beyond the lines sizes no buffer by itself. The reply after an
// overlong listing is read from where it begins.
TEST_F(POP3ReaderTest, ListingsAreBoundByTheStatCount) {
    m_source.Deliver("+OK\r\n1 10\r\n2 20\r\n.\r\n");
    ASSERT_TRUE(m_client.ReadListResponse(2));
    m_source.Deliver("+OK 3 messages\r\n1 10\r\n2 20\r\n3 30\r\n.\r\n+OK next\r\n");
    WSASetLastError(0);
    EXPECT_FALSE(m_client.ReadListResponse(2));
    EXPECT_EQ(WSAGetLastError(), WSAEMSGSIZE);
    EXPECT_EQ(m_client.GetLastResponse(), "+OK 3 messages");
    EXPECT_EQ(m_client.GetLastFailure(),
              "the listing holds more lines than the 2 messages STAT counted");
    EXPECT_EQ(m_client.m_sizes.Size(), 2u);
    EXPECT_TRUE(m_client.ReadStatusLine());
    m_source.Deliver("+OK\r\n1 a\r\n.\r\n");
    ASSERT_TRUE(m_client.ReadUidlResponse(INT32_MAX));
    EXPECT_EQ(m_client.m_uids.Size(), 1u);
    EXPECT_EQ(m_client.m_uids.Find(2), nullptr);
}

// A listing or a message that runs on past its bound fails there (10040), holding the status
// line and the start of the data as the last response: a listing at its STAT count's bytes,
// a message at twice its listed size and the slack.
TEST_F(POP3ReaderTest, EndlessRepliesStopAtTheirBounds) {
    const std::size_t listingBound = CPOP3Client::ListingBound(2, CPOP3Client::LIST_LINE_BYTES);
    EXPECT_EQ(listingBound, 2 * CPOP3Client::LIST_LINE_BYTES + CPOP3Client::LISTING_SLACK_BYTES);
    m_source.Deliver("+OK\r\n" + std::string(listingBound + 100, 'x'));
    EXPECT_FALSE(m_client.ReadListResponse(2));
    EXPECT_EQ(WSAGetLastError(), WSAEMSGSIZE);
    EXPECT_EQ(m_client.GetLastFailure(),
              "the reply is longer than " + std::to_string(listingBound) + " bytes");
    EXPECT_EQ(m_client.GetLastResponse(),
              "+OK\r\n" + std::string(CPOP3Client::MAX_SHOWN_DATA, 'x'));

    const std::size_t messageBound = CPOP3Client::MessageBound(1000);
    EXPECT_EQ(messageBound, 2000 + CPOP3Client::MESSAGE_SLACK_BYTES);
    EXPECT_EQ(CPOP3Client::MessageBound(CPOP3Client::NO_SIZE), CPOP3Client::MAX_MESSAGE_BYTES);
    EXPECT_EQ(CPOP3Client::MessageBound(0xFFFFFFFEu), CPOP3Client::MAX_MESSAGE_BYTES);
    CMemorySource source(m_ticks);
    CFakeClient client(source, m_ticks);
    source.Deliver("+OK\r\n" + std::string(messageBound + 100, 'm'));
    std::string text = "kept";
    EXPECT_FALSE(client.ReadMultiLineResponse(text, 1000));
    EXPECT_EQ(WSAGetLastError(), WSAEMSGSIZE);
    EXPECT_EQ(text, "kept");
    EXPECT_EQ(client.GetLastResponse(), "+OK\r\n" + std::string(CPOP3Client::MAX_SHOWN_DATA, 'm'));
}

// RFC 1939 §3: the message comes back with the periods the server added taken off again, in
// however many pieces it arrives, whatever size the server announced.
TEST_F(POP3ReaderTest, RetrievedTextIsTheMessageItself) {
    std::string message;
    for (int i = 0; i < 4000; ++i) {
        message += i % 7 == 0 ? ".line " : "line ";
        message += std::to_string(i) + (i % 11 == 0 ? "\r\n." : "") + "\r\n";
    }
    message += "..last\r\n";  // the line end before the end-of-data line is the message's
    std::string wire = "+OK message follows\r\n";
    for (std::size_t at = 0; at <= message.size();) {
        std::size_t end = message.find('\n', at);
        end = end == std::string::npos ? message.size() : end + 1;
        const std::string line = message.substr(at, end - at);
        wire += (line[0] == '.' ? "." : "") + line;
        at = end;
        if (end == message.size()) {
            break;
        }
    }
    wire += ".\r\n";
    for (std::size_t at = 0; at < wire.size(); at += 997) {
        m_source.Deliver(wire.substr(at, 997), 1);
    }
    std::string text = "old";
    for (DWORD hint : {DWORD{0}, DWORD{0xFFFFFFFFu}}) {
        ASSERT_TRUE(m_client.ReadMultiLineResponse(text, hint)) << hint;
        EXPECT_EQ(text, message) << hint;
        for (std::size_t at = 0; at < wire.size(); at += 997) {
            m_source.Deliver(wire.substr(at, 997), 1);
        }
    }
}

// A caller may pass a string that already holds something; a negative reply must neither clear it
// nor put the error line into it.
TEST_F(POP3ReaderTest, FailedRetrievalLeavesTheTextAlone) {
    m_source.Deliver("-ERR no\r\n");
    std::string text = "before";
    EXPECT_FALSE(m_client.ReadMultiLineResponse(text, 10));
    EXPECT_EQ(text, "before");
}

}  // namespace
