// CPOP3Client against the scripted loopback server: each dialogue is a row of client lines and
// server replies, and the whole transcript the client sent is compared byte for byte.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/LastError.h"
#include "pop3/POP3Client.h"
#include "tests/support/ScriptedServer.h"

namespace {

using corvelin::test::CScriptedServer;
using ::testing::IsEmpty;
using Clock = std::chrono::steady_clock;

// Has to agree with the lines LoggedIn expects and the credentials Connect passes; a change to one
// needs the same change in the others.
const char* const LOGIN = "USER ann\r\nPASS secret\r\n";
// The sizes add up to 120 + 200 + 3000 = 3320, the total given by the "+OK 3 3320" replies to
// STAT.
const std::string LISTING = "1 120\r\n2 200\r\n3 3000";
// The line ".hidden" is there because POP3 doubles a leading dot inside a multi-line reply and
// ends the reply with a lone dot. Retrieve must give the text back with its single dot and must
// not take that line for the end.
const std::string MESSAGE = "From: a@example.test\r\nSubject: hi\r\n\r\n.hidden\r\nbody";
// Unlike MESSAGE this ends in CR LF, and RetrieveTop must return that line end too, since the
// texts are compared exactly.
const std::string HEADER = "From: a@example.test\r\nSubject: hi\r\n";

// Queues the greeting and an accepted login, and returns the same server so that a test can chain
// its own steps. It has to be called before other steps are added, because the script runs in
// order.
CScriptedServer& LoggedIn(CScriptedServer& server) {
    return server.Send("+OK ready\r\n")
        .Expect("USER ann\r\n")
        .Send("+OK\r\n")
        .Expect("PASS secret\r\n")
        .Send("+OK in\r\n");
}

// Takes the port from the running server, so it is called after Start.
bool Connect(CPOP3Client& client, const CScriptedServer& server) {
    return client.Connect("127.0.0.1", "ann", "secret", server.Port());
}

// One server step after the login: the line the client must send (none when empty), then the
// reply (a single line, or with data a multi-line reply; none when both are empty).
struct Exchange {
    // Written with its CR LF, because it is compared and added to the transcript as it stands. The
    // status below has none; the test appends it for single-line replies.
    std::string client;
    std::string status;
    std::string data = std::string();
    // This flag, not the presence of data, selects the multi-line form, so a multi-line reply with
    // no data lines can be written too.
    bool multiLine = false;
};

// Serves for any accepted multi-line reply: the rows use it for RETR and TOP as well as for LIST
// and UIDL.
Exchange Listing(std::string command, std::string data) {
    return {std::move(command), "+OK", std::move(data), true};
}

// One dialogue after the login. The exchanges are the server's side, act makes the client calls,
// and results is the text those calls must produce.
struct DialogueCase {
    const char* name;
    std::vector<Exchange> exchanges;
    // Runs on a logged-in client and tells what each call gave.
    std::function<std::string(CPOP3Client&)> act;
    // The pieces are joined in call order, and the helpers end theirs with a space, which is why
    // many expected texts end in one.
    std::string results;
};

void PrintTo(const DialogueCase& c, std::ostream* out) {
    *out << c.name;
}

// Turns a lookup into a word, the size or "fail", so that a row can compare several calls as one
// string. The signed number lets rows ask for messages such as 0.
std::string Size(CPOP3Client& client, LONG number) {
    DWORD size = 0;
    return client.GetMessageSize(number, size) ? std::to_string(size) + " " : "fail ";
}

std::string Uid(CPOP3Client& client, LONG number) {
    std::string uid;
    return client.GetMessageUID(number, uid) ? uid + " " : "fail ";
}

std::string Flag(bool ok) {
    return ok ? "ok " : "fail ";
}

class POP3DialogueTest : public ::testing::TestWithParam<DialogueCase> {};

// Builds the script and the expected transcript side by side from the same exchanges, so the two
// cannot drift apart. Login and QUIT are added around each row; rows list just what lies between
// them. A command that the client sends needlessly, such as a second LIST, makes the transcript
// differ.
TEST_P(POP3DialogueTest, SendsExactlyTheseLines) {
    const DialogueCase& c = GetParam();
    CScriptedServer server;
    LoggedIn(server);
    std::string transcript = LOGIN;
    for (const Exchange& step : c.exchanges) {
        if (!step.client.empty()) {
            server.Expect(step.client);
            transcript += step.client;
        }
        if (step.multiLine) {
            // A multi-line step is tested first, and a step with neither form sends no reply.
            server.SendMultiLine(step.status, step.data, 7, 5);
        } else if (!step.status.empty()) {
            server.Send(step.status + "\r\n");
        }
    }
    server.Expect("QUIT\r\n").Send("+OK bye\r\n");
    transcript += "QUIT\r\n";
    server.Start();

    CPOP3Client client;
    client.SetTimeout(5000);
    // Stops the test here if the login fails, since act is written for a logged-in client.
    ASSERT_TRUE(Connect(client, server));
    EXPECT_EQ(c.act(client), c.results);
    EXPECT_TRUE(client.Quit());
    EXPECT_EQ(server.Finish(), transcript);
    EXPECT_THAT(server.Problems(), IsEmpty());
}

std::string CaseName(const ::testing::TestParamInfo<DialogueCase>& row) {
    return row.param.name;
}

// The lazy listings: STAT once per connection on behalf of LIST or UIDL, LIST and UIDL once.
INSTANTIATE_TEST_SUITE_P(
    Listings, POP3DialogueTest,
    ::testing::Values(DialogueCase{"SizeLookupListsOnce",
                                   {{"STAT\r\n", "+OK 3 3320"}, Listing("LIST\r\n", LISTING)},
                                   [](CPOP3Client& client) {
                                       // The first lookup sends STAT and LIST; the other two are
                                       // answered from the stored listing. The calls stand in
                                       // separate statements because the operands of + may be
                                       // evaluated in either order, and the results must appear in
                                       // the order of the calls.
                                       std::string r = Size(client, 2);
                                       r += Size(client, 2);
                                       return r + Size(client, 3);
                                   },
                                   "200 200 3000 "},
                      DialogueCase{"NumbersOutsideTheListingSendNothing",
                                   {{"STAT\r\n", "+OK 3 3320"}, Listing("LIST\r\n", LISTING)},
                                   [](CPOP3Client& client) {
                                       // The first call still has to load the listing to learn
                                       // which numbers exist. The listing holds 1 to 3, so 0, 4,
                                       // -1 and 9 all fail on the client's side, and no DELE, RETR
                                       // or TOP goes out.
                                       std::string text;
                                       std::string r = Size(client, 0);
                                       r += Size(client, 4);
                                       r += Flag(client.Delete(-1));
                                       r += Flag(client.Retrieve(9, text));
                                       return r + Flag(client.RetrieveTop(4, text));
                                   },
                                   "fail fail fail fail fail "},
                      DialogueCase{"StatTwiceSendsTwiceAndListAsksItsOwn",
                                   {{"STAT\r\n", "+OK 2 10"},
                                    {"STAT\r\n", "+OK 2 10"},
                                    {"STAT\r\n", "+OK 3 3320"},
                                    Listing("LIST\r\n", LISTING)},
                                   [](CPOP3Client& client) {
                                       // Stat asks the server each time it is called, and its
                                       // answer is not reused for the listing: the size lookup
                                       // sends a third STAT. That one reports 3 messages instead
                                       // of 2, so message 3 is found.
                                       LONG count = 0;
                                       LONG size = 0;
                                       std::string r = Flag(client.Stat(count, size));
                                       r += Flag(client.Stat(count, size));
                                       return r + Size(client, 3);
                                   },
                                   "ok ok 3000 "},
                      DialogueCase{"UidlAfterListTakesTheSameStat",
                                   {{"STAT\r\n", "+OK 3 3320"},
                                    Listing("LIST\r\n", LISTING),
                                    Listing("UIDL\r\n", "1 a1\r\n2 b2\r\n3 c3")},
                                   [](CPOP3Client& client) {
                                       // Size loads STAT and LIST, and the first Uid adds just
                                       // UIDL, because the count from the earlier STAT still
                                       // holds. The id of message 1 then comes from storage, and 4
                                       // lies outside the listing.
                                       std::string r = Size(client, 1);
                                       r += Uid(client, 3);
                                       r += Uid(client, 1);
                                       return r + Uid(client, 4);
                                   },
                                   "120 c3 a1 fail "},
                      DialogueCase{"DeleteOnAFreshConnectionListsFirst",
                                   {{"STAT\r\n", "+OK 3 3320"},
                                    Listing("LIST\r\n", LISTING),
                                    {"DELE 3\r\n", "+OK deleted"}},
                                   [](CPOP3Client& client) { return Flag(client.Delete(3)); },
                                   "ok "},
                      // RFC 1939 §7: a listing read after DELE leaves the deleted message out; the
                      // others keep their own ids.
                      DialogueCase{"IdsAfterADeletionKeepTheirNumbers",
                                   {{"STAT\r\n", "+OK 3 3320"},
                                    Listing("LIST\r\n", LISTING),
                                    {"DELE 2\r\n", "+OK deleted"},
                                    Listing("UIDL\r\n", "1 a1\r\n3 c3")},
                                   [](CPOP3Client& client) {
                                       // UIDL now returns two lines although STAT counted three
                                       // messages. Ids must be stored under the number on the
                                       // line, not by position: "3 c3" is the second line but
                                       // belongs to message 3, and message 2 has no id.
                                       std::string r = Flag(client.Delete(2));
                                       r += Uid(client, 3);
                                       return r + Uid(client, 2);
                                   },
                                   "ok c3 fail "},
                      DialogueCase{"ResetKeepsTheListings",
                                   {{"STAT\r\n", "+OK 3 3320"},
                                    Listing("LIST\r\n", LISTING),
                                    {"DELE 1\r\n", "+OK deleted"},
                                    {"RSET\r\n", "+OK"}},
                                   [](CPOP3Client& client) {
                                       // The size of message 1 comes from the listing read before
                                       // the deletion, so nothing is sent after RSET.
                                       std::string r = Flag(client.Delete(1));
                                       r += Flag(client.Reset());
                                       return r + Size(client, 1);
                                   },
                                   "ok ok 120 "},
                      DialogueCase{"FailedListIsAskedAgain",
                                   {{"STAT\r\n", "+OK 3 3320"},
                                    {"LIST\r\n", "-ERR busy"},
                                    Listing("LIST\r\n", LISTING)},
                                   [](CPOP3Client& client) {
                                       // A refused LIST must not be stored as an empty listing.
                                       // The second lookup sends LIST again but no new STAT, since
                                       // the first STAT had succeeded.
                                       std::string r = Size(client, 1);
                                       r += client.GetLastResponse() + " ";
                                       return r + Size(client, 1);
                                   },
                                   "fail -ERR busy 120 "}),
    CaseName);

INSTANTIATE_TEST_SUITE_P(
    Retrieval, POP3DialogueTest,
    ::testing::Values(DialogueCase{"RetrieveTwiceListsOnce",
                                   {{"STAT\r\n", "+OK 3 3320"},
                                    Listing("LIST\r\n", LISTING),
                                    Listing("RETR 1\r\n", MESSAGE),
                                    Listing("RETR 1\r\n", MESSAGE)},
                                   [](CPOP3Client& client) {
                                       std::string first;
                                       std::string second;
                                       std::string r = Flag(client.Retrieve(1, first) &&
                                                            first == MESSAGE + "\r\n");
                                       return r + Flag(client.Retrieve(1, second) &&
                                                       second == MESSAGE + "\r\n");
                                   },
                                   "ok ok "},
                      DialogueCase{"TopAsksForNoBodyLines",
                                   {{"STAT\r\n", "+OK 3 3320"},
                                    Listing("LIST\r\n", LISTING),
                                    Listing("TOP 1 0\r\n", HEADER)},
                                   [](CPOP3Client& client) {
                                       std::string text;
                                       std::string r = Flag(client.RetrieveTop(1, text));
                                       return r + (text == HEADER + "\r\n" ? "header" : text);
                                   },
                                   "ok header"},
                      DialogueCase{"NegativeRetrAndTheNextCommand",
                                   {{"STAT\r\n", "+OK 3 3320"},
                                    Listing("LIST\r\n", LISTING),
                                    {"RETR 2\r\n", "-ERR message 2 already deleted"},
                                    Listing("RETR 3\r\n", "x")},
                                   [](CPOP3Client& client) {
                                       std::string text = "kept";
                                       const bool retrieved = client.Retrieve(2, text);
                                       std::string r =
                                           Flag(retrieved) + client.GetLastResponse() + " " + text;
                                       r += " " + Flag(client.Retrieve(3, text));
                                       return r + text;
                                   },
                                   "fail -ERR message 2 already deleted kept ok x\r\n"}),
    CaseName);

// A "-ERR" line to RETR is the whole reply (the row above shows that the next command reads its
// own reply); the read ends there instead of waiting out the time-out.
TEST(POP3NegativeReplyTest, EndsAtTheErrLineWithoutWaitingOutTheTimeOut) {
    CScriptedServer server;
    LoggedIn(server)
        .Expect("STAT\r\n")
        .Send("+OK 3 3320\r\n")
        .Expect("LIST\r\n")
        .SendMultiLine("+OK", LISTING)
        .Expect("RETR 2\r\n")
        .Send("-ERR no such message\r\n")
        .Expect("QUIT\r\n")
        .Send("+OK\r\n");
    server.Start();
    CPOP3Client client;
    client.SetTimeout(8000);
    ASSERT_TRUE(Connect(client, server));
    DWORD size = 0;
    // Loads the listing before the clock starts, so the measured time covers the RETR exchange
    // alone.
    ASSERT_TRUE(client.GetMessageSize(2, size));
    std::string text;
    const auto start = Clock::now();
    WSASetLastError(0);
    EXPECT_FALSE(client.Retrieve(2, text));
    // The bound is half the time-out set above. A read that waited for the closing dot line of a
    // multi-line reply would run until the time-out and miss it, while a slow machine still has
    // room.
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(4000));
    // A negative reply is reported through this code; it was set to zero before the call, so it
    // cannot be left over from earlier.
    EXPECT_EQ(WSAGetLastError(), WSAEPROTONOSUPPORT);
    EXPECT_EQ(client.GetLastResponse(), "-ERR no such message");
    // The connection stays usable after the refusal: QUIT is sent and reads its own reply.
    EXPECT_TRUE(client.Quit());
    server.Finish();
    EXPECT_THAT(server.Problems(), IsEmpty());
}

}  // namespace
