/*
 * Runs CIMAPClient against a scripted server on the loopback address and compares the bytes it
 * sends with a table. A row of CASES gives the capabilities after login, the dialogue, the call to
 * make and the results expected. The test queues the greeting, the login and the row's steps on
 * the server, starts it, connects, runs the call and checks its outcome. The client then goes out
 * of scope, which sends its LOGOUT, before the server is finished and its record compared. The
 * login uses tag A0001, so the rows start at A0002.
 */
#include "imap/IMAPClient.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "dialogue/LineTrace.h"
#include "tests/support/ScriptedServer.h"

namespace {

using corvelin::test::CScriptedServer;
using Outcome = CIMAPClient::Outcome;

// The capabilities in the greeting spare the client a CAPABILITY command before LOGIN, which would
// take a tag and shift those of the rows.
const std::string GREETING = "* OK [CAPABILITY IMAP4rev1 AUTH=PLAIN] ready\r\n";
// The name goes as an atom, the password in quotes because of its space. Both must match what the
// test passes to Connect.
const std::string LOGIN = "A0001 LOGIN ann \"pass word\"\r\n";

// One step of a dialogue: a line the client must send (none when empty), then the server's
// bytes (none when empty).
struct Step {
    // Holds one line with its CRLF, so a literal of several lines takes several steps: the APPEND
    // row splits its message into "To: a", the empty line and "b".
    std::string client;
    std::string server;
};

struct DialogueCase {
    // Becomes the last part of the GoogleTest name, so it must be unique in the table and made of
    // letters, digits and underscores.
    const char* name;
    // Steers the client's choice of commands: with MOVE a move is one command, with UIDPLUS it
    // ends in UID EXPUNGE, with neither in a plain EXPUNGE.
    std::string capabilities;  // after login
    std::vector<Step> steps;   // after the login
    // Called once on the logged-in client; its return value is compared with succeeds. Values that
    // live only inside the call are checked there.
    std::function<bool(CIMAPClient&)> act;
    bool succeeds;
    // Either the server's final line without its CRLF or a text of the client's own, as when an
    // argument is refused or a UID is missing.
    std::string lastResponse;
    // Runs after the result and the last response have been compared, while the client still
    // exists; null skips it.
    std::function<void(CIMAPClient&)> check = nullptr;
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name in failures instead
// of the raw bytes of the struct.
void PrintTo(const DialogueCase& c, std::ostream* out) {
    *out << c.name;
}

// The commands by UID, as the server must see them byte for byte, with the untagged data that
// may come with any of them.
const DialogueCase CASES[] = {
    {"SelectTakesCountAndUidValidity",
     "IMAP4rev1",
     {{"A0002 SELECT INBOX\r\n",
       "* 3 EXISTS\r\n* 0 RECENT\r\n* OK [UIDVALIDITY 3857529045] UIDs valid\r\n"
       "A0002 OK [READ-WRITE] SELECT completed\r\n"}},
     [](CIMAPClient& c) { return c.Select("INBOX", false); },
     true,
     "A0002 OK [READ-WRITE] SELECT completed",
     [](CIMAPClient& c) {
         EXPECT_EQ(c.Exists(), 3u);
         // The value is above 2147483647, so it would not survive a signed 32-bit parse.
         EXPECT_EQ(c.UidValidity(), 3857529045u);
         EXPECT_EQ(c.Mailbox(), "INBOX");
     }},
    {"ExamineWritesTheNameInModifiedUtf7",
     "IMAP4rev1",
     {{"A0002 EXAMINE Entw&APw-rfe\r\n", "A0002 OK [READ-ONLY] done\r\n"}},
     [](CIMAPClient& c) { return c.Select("Entw\xC3\xBCrfe", true); },
     true,
     "A0002 OK [READ-ONLY] done"},
    {"FailedSelectLeavesNoneSelected",
     "IMAP4rev1",
     {{"A0002 SELECT Nope\r\n", "A0002 NO Mailbox doesn't exist: Nope\r\n"}},
     [](CIMAPClient& c) { return c.Select("Nope", false); },
     false,
     "A0002 NO Mailbox doesn't exist: Nope",
     [](CIMAPClient& c) { EXPECT_EQ(c.Mailbox(), ""); }},
    {"ListDecodesNames",
     "IMAP4rev1",
     {{"A0002 LIST \"\" *\r\n",
       "* LIST (\\HasNoChildren) \"/\" INBOX\r\n* LIST () \"/\" \"Entw&APw-rfe\"\r\n"
       "* LIST (\\Noselect) \"/\" {4}\r\nA&-B\r\nA0002 OK done\r\n"}},
     [](CIMAPClient& c) {
         std::vector<CIMAPClient::SMailbox> boxes;
         const bool listed = c.List(boxes);
         EXPECT_EQ(boxes.size(), 3u);
         // A failed EXPECT_EQ does not leave the function, so this guard keeps the indexing below
         // from going past the end.
         if (boxes.size() == 3) {
             // In modified UTF-7 the run "&APw-" stands for U+00FC, which is C3 BC in UTF-8.
             EXPECT_EQ(boxes[1].name, "Entw\xC3\xBCrfe");
             // This name came as a literal of four bytes, "A&-B", where "&-" stands for a plain
             // ampersand. Literal names are thus decoded like quoted ones.
             EXPECT_EQ(boxes[2].name, "A&B");
             EXPECT_EQ(boxes[0].attributes, std::vector<std::string>{"\\HasNoChildren"});
         }
         return listed;
     },
     true,
     "A0002 OK done"},
    {"SearchUtf8AsLiteralUnderCharset",
     "IMAP4rev1",
     {{"A0002 UID SEARCH CHARSET UTF-8 SUBJECT {7}\r\n", "+ go on\r\n"},
      {"Gr\xC3\xBC\xC3\x9F"
       "e UNSEEN\r\n",
       "* SEARCH 4 9\r\nA0002 OK done\r\n"}},
     [](CIMAPClient& c) {
         std::vector<std::uint32_t> uids;
         // The quoted string holds seven bytes, since two of its letters take two bytes each,
         // hence {7}. The quotes are dropped in the literal, and " UNSEEN" follows it on the same
         // line once the server has sent its "+".
         const bool found = c.Search(
             "SUBJECT \"Gr\xC3\xBC\xC3\x9F"
             "e\" UNSEEN",
             uids);
         // The extra parentheses keep the preprocessor from splitting the macro's arguments at the
         // comma in {4, 9}.
         EXPECT_EQ(uids, (std::vector<std::uint32_t>{4, 9}));
         return found;
     },
     true,
     "A0002 OK done"},
    {"SearchWithLiteralPlusDoesNotWait",
     "IMAP4rev1 LITERAL+",
     {{"A0002 UID SEARCH CHARSET UTF-8 FROM {2+}\r\n", ""},
      {"\xC3\xA9\r\n", "* SEARCH\r\nA0002 OK done\r\n"}},
     [](CIMAPClient& c) {
         // Starts with an entry so that the empty result proves Search clears what the caller
         // passed in.
         std::vector<std::uint32_t> uids = {1};
         // An unquoted 8-bit word becomes a literal too: two bytes, announced as {2+}. The plus
         // means no continuation is awaited, so the script sends none.
         const bool found = c.Search("FROM \xC3\xA9", uids);
         EXPECT_TRUE(uids.empty());
         return found;
     },
     true,
     "A0002 OK done"},
    {"SearchRefusedBeforeSending",
     "IMAP4rev1",
     {},
     [](CIMAPClient& c) {
         std::vector<std::uint32_t> uids;
         // Sent as it stands, the CRLF would end the SEARCH and begin a second tagged command. The
         // client refuses it, and the last response is its own text.
         return c.Search("ALL\r\nA0009 LOGOUT", uids);
     },
     false,
     "an argument holds CR, LF or a zero byte",
     [](CIMAPClient& c) { EXPECT_EQ(c.LastOutcome(), Outcome::BadArgument); }},
    // An EXPUNGE and another message's FETCH amid the answer: only the UID asked for counts.
    {"FetchAmidUnsolicitedData",
     "IMAP4rev1",
     {{"A0002 UID FETCH 7 (FLAGS RFC822.SIZE BODY.PEEK[])\r\n",
       "* 2 EXPUNGE\r\n* 1 FETCH (UID 3 FLAGS (\\Seen))\r\n"
       "* 2 FETCH (UID 7 FLAGS (\\Seen \\Flagged) RFC822.SIZE 9 BODY[] {9}\r\nab\r\n\r\nc)d)\r\n"
       "A0002 OK done\r\n"}},
     [](CIMAPClient& c) {
         CIMAPClient::SFetched fetched;
         const bool got = c.Fetch(7, "FLAGS RFC822.SIZE BODY.PEEK[]", fetched);
         // The FETCH for UID 3 arrives first and must not fill the result.
         EXPECT_EQ(fetched.uid, 7u);
         EXPECT_EQ(fetched.flags, "\\Seen \\Flagged");
         EXPECT_EQ(fetched.size, 9u);
         // The nine bytes are "ab", CRLF, CRLF and "c)d". The blank line and the parenthesis
         // belong to the body because the literal's length, not its content, decides where it
         // ends.
         EXPECT_EQ(fetched.body, "ab\r\n\r\nc)d");
         return got;
     },
     true,
     "A0002 OK done"},
    {"FetchOfAMissingUid",
     "IMAP4rev1",
     {{"A0002 UID FETCH 8 (FLAGS)\r\n", "A0002 OK done\r\n"}},
     [](CIMAPClient& c) {
         CIMAPClient::SFetched fetched;
         // The server answers OK without any FETCH data. That is still a failure for the caller,
         // with a text made by the client.
         return c.Fetch(8, "FLAGS", fetched);
     },
     false,
     "no message with UID 8"},
    {"StoreAddsAndRemoves",
     "IMAP4rev1",
     {{"A0002 UID STORE 5 +FLAGS (\\Seen \\Flagged)\r\n", "A0002 OK done\r\n"},
      {"A0003 UID STORE 5 -FLAGS (\\Seen)\r\n", "A0003 OK done\r\n"}},
     [](CIMAPClient& c) {
         // The second command goes out only if the first succeeded, so the final A0003 reply shows
         // that both ran.
         return c.Store(5, "\\Seen \\Flagged", true) && c.Store(5, "\\Seen", false);
     },
     true,
     "A0003 OK done"},
    {"MoveWhenOffered",
     "IMAP4rev1 MOVE",
     {{"A0002 UID MOVE 5 Archive\r\n", "A0002 OK done\r\n"}},
     [](CIMAPClient& c) { return c.Move(5, "Archive"); },
     true,
     "A0002 OK done"},
    {"MoveWithUidPlus",
     "IMAP4rev1 UIDPLUS",
     {{"A0002 UID COPY 5 Archive\r\n", "A0002 OK done\r\n"},
      {"A0003 UID STORE 5 +FLAGS.SILENT (\\Deleted)\r\n", "A0003 OK done\r\n"},
      {"A0004 UID EXPUNGE 5\r\n", "* 1 EXPUNGE\r\nA0004 OK done\r\n"}},
     [](CIMAPClient& c) { return c.Move(5, "Archive"); },
     true,
     "A0004 OK done"},
    {"MoveWithNeither",
     "IMAP4rev1",
     {{"A0002 UID COPY 5 Archive\r\n", "A0002 OK done\r\n"},
      {"A0003 UID STORE 5 +FLAGS.SILENT (\\Deleted)\r\n", "A0003 OK done\r\n"},
      {"A0004 EXPUNGE\r\n", "A0004 OK done\r\n"}},
     [](CIMAPClient& c) { return c.Move(5, "Archive"); },
     true,
     "A0004 OK done"},
    {"CopyToAMissingMailbox",
     "IMAP4rev1",
     {{"A0002 UID COPY 5 Nope\r\n", "A0002 NO [TRYCREATE] no such mailbox\r\n"}},
     [](CIMAPClient& c) { return c.Copy(5, "Nope"); },
     false,
     "A0002 NO [TRYCREATE] no such mailbox",
     [](CIMAPClient& c) { EXPECT_EQ(c.LastOutcome(), Outcome::Refused); }},
    {"AppendWaitsForTheContinuation",
     "IMAP4rev1",
     {{"A0002 APPEND Sent (\\Seen) {10}\r\n", "+ Ready\r\n"},
      {"To: a\r\n", ""},
      {"\r\n", ""},
      {"b\r\n", "A0002 OK [APPENDUID 1 4] done\r\n"}},
     [](CIMAPClient& c) { return c.Append("Sent", "To: a\r\n\r\nb", "\\Seen"); },
     true,
     "A0002 OK [APPENDUID 1 4] done"},
    {"AppendRefusedInsteadOfContinued",
     "IMAP4rev1",
     {{"A0002 APPEND Sent {1}\r\n", "A0002 NO [OVERQUOTA] full\r\n"}},
     [](CIMAPClient& c) { return c.Append("Sent", "x", ""); },
     false,
     "A0002 NO [OVERQUOTA] full"},
    {"UidOfASequenceNumber",
     "IMAP4rev1",
     {{"A0002 SELECT INBOX\r\n", "* 2 EXISTS\r\nA0002 OK done\r\n"},
      {"A0003 FETCH 1:* (UID)\r\n",
       "* 1 FETCH (UID 10)\r\n* 2 FETCH (UID 12)\r\nA0003 OK done\r\n"}},
     [](CIMAPClient& c) {
         std::uint32_t uid = 0;
         const bool got = c.Select("INBOX", false) && c.MessageUid(2, uid);
         EXPECT_EQ(uid, 12u);
         // The mailbox has two messages and the script holds no reply to a second FETCH, so number
         // 3 must fail with the client's own text, which then is the last response.
         EXPECT_FALSE(c.MessageUid(3, uid));
         return got;
     },
     true,
     "no message with sequence number 3"},
    {"IdleSeesNewMail",
     "IMAP4rev1 IDLE",
     {{"A0002 IDLE\r\n", "+ idling\r\n* 4 EXISTS\r\n"}, {"DONE\r\n", "A0002 OK Idle done\r\n"}},
     [](CIMAPClient& c) {
         // Starts as the opposite of the expected value, so that only WaitForChange can make the
         // check pass.
         bool changed = false;
         const bool waited = c.WaitForChange(5000, changed);
         EXPECT_TRUE(changed);
         // The count comes from the EXISTS seen while idling; this row selects no mailbox first.
         EXPECT_EQ(c.Exists(), 4u);
         return waited;
     },
     true,
     "A0002 OK Idle done"},
    {"IdleEndsCleanlyWhenNothingCame",
     "IMAP4rev1 IDLE",
     {{"A0002 IDLE\r\n", "+ idling\r\n"}, {"DONE\r\n", "A0002 OK Idle done\r\n"}},
     [](CIMAPClient& c) {
         // Starts as true to prove that a quiet wait sets it to false.
         bool changed = true;
         const auto start = std::chrono::steady_clock::now();
         const bool waited = c.WaitForChange(300, changed);
         const auto took = std::chrono::steady_clock::now() - start;
         EXPECT_FALSE(changed);
         // The lower bound shows that the client idles for the full time. The upper one is loose
         // enough for a slow machine, yet below the 5000 ms timeout of the client.
         EXPECT_GE(took, std::chrono::milliseconds(300));
         EXPECT_LT(took, std::chrono::milliseconds(3000));
         return waited;
     },
     true,
     "A0002 OK Idle done"},
    // RFC 2177 §3: a long wait is cut into IDLEs that each end with DONE before the next.
    {"IdleIssuedAgainAfterTheRenewalTime",
     "IMAP4rev1 IDLE",
     {{"A0002 IDLE\r\n", "+ idling\r\n"},
      {"DONE\r\n", "A0002 OK Idle done\r\n"},
      {"A0003 IDLE\r\n", "+ idling\r\n"},
      {"DONE\r\n", "A0003 OK Idle done\r\n"},
      {"A0004 IDLE\r\n", "+ idling\r\n"},
      {"DONE\r\n", "A0004 OK Idle done\r\n"}},
     [](CIMAPClient& c) {
         bool changed = true;
         c.SetIdleRenewal(300);
         // With renewal after 300 ms, a wait of 750 ms is cut into 300, 300 and 150, which gives
         // the three IDLE and DONE pairs of the script.
         const bool waited = c.WaitForChange(750, changed);
         EXPECT_FALSE(changed);
         return waited;
     },
     true,
     "A0004 OK Idle done"},
    {"NoopPollingWithoutIdle",
     "IMAP4rev1",
     {{"A0002 NOOP\r\n", "A0002 OK done\r\n"},
      {"A0003 NOOP\r\n", "* 1 EXPUNGE\r\nA0003 OK done\r\n"}},
     [](CIMAPClient& c) {
         bool changed = false;
         // The first NOOP brings no news and the second an EXPUNGE, so the wait ends there instead
         // of using up its 5000 ms.
         const bool waited = c.WaitForChange(5000, changed);
         EXPECT_TRUE(changed);
         return waited;
     },
     true,
     "A0003 OK done"},
    // RFC 3501 §7.1.5: a BYE at any point ends the connection; its text says why.
    {"ByeDuringFetch",
     "IMAP4rev1",
     {{"A0002 UID FETCH 7 (BODY.PEEK[])\r\n", "* BYE shutting down\r\n"}},
     [](CIMAPClient& c) {
         CIMAPClient::SFetched fetched;
         const bool got = c.Fetch(7, "BODY.PEEK[]", fetched);
         // Closed sets this apart from a NO reply, which gives Refused and leaves the connection
         // open.
         EXPECT_EQ(c.LastOutcome(), Outcome::Closed);
         EXPECT_FALSE(c.IsConnected());
         return got;
     },
     false,
     "* BYE shutting down"},
};

// Has no state of its own; it ties the rows to the test through GetParam.
class IMAPDialogueTest : public ::testing::TestWithParam<DialogueCase> {};

// Builds the server's script and the expected transcript from the same steps, so the two can't
// drift apart.
TEST_P(IMAPDialogueTest, SendsExactlyTheseBytes) {
    const DialogueCase& c = GetParam();
    CScriptedServer server;
    // The login reply carries the row's capabilities, so the client need not ask for them and the
    // next tag is A0002.
    server.Send(GREETING).Expect(LOGIN).Send("A0001 OK [CAPABILITY " + c.capabilities +
                                             "] Logged in\r\n");
    std::string transcript = LOGIN;
    for (const Step& step : c.steps) {
        if (!step.client.empty()) {
            server.Expect(step.client);
            transcript += step.client;
        }
        if (!step.server.empty()) {
            server.Send(step.server);
        }
    }
    // Only the last step is searched, because nothing can follow a BYE. The server then closes the
    // connection, and no LOGOUT is expected.
    const bool bye = !c.steps.empty() && c.steps.back().server.find("BYE") != std::string::npos;
    if (bye) {
        server.Close();
    }
    server.Start();
    {
        // Lives in an inner scope so that its destruction, and the LOGOUT that goes with it, come
        // before Finish collects the bytes.
        CIMAPClient client;
        client.Settings().timeoutMs = 5000;
        // Stops the test on failure, since the row's call needs a logged-in client.
        ASSERT_TRUE(client.Connect("127.0.0.1", server.Port(), "ann", "pass word"))
            << client.LastResponse();
        EXPECT_EQ(c.act(client), c.succeeds);
        EXPECT_EQ(client.LastResponse(), c.lastResponse);
        if (c.check) {
            c.check(client);
        }
        // The server does not answer the LOGOUT: a short wait for it ends the test.
        client.Settings().timeoutMs = 100;
    }
    const std::string sent = server.Finish();
    // The text after << is evaluated only when the expectation fails, so front() is not called on
    // an empty list.
    EXPECT_TRUE(server.Problems().empty()) << server.Problems().front();
    // Must be an ASSERT: were fewer bytes sent than the transcript has, the substr below would
    // throw.
    ASSERT_EQ(sent.substr(0, transcript.size()), transcript);
    const std::string rest = sent.substr(transcript.size());
    // The tag of the LOGOUT is left open because it depends on how many commands the row used:
    // A0003 after one, A0004 after two.
    EXPECT_TRUE(bye ? rest.empty() : rest.ends_with(" LOGOUT\r\n")) << rest;
}

INSTANTIATE_TEST_SUITE_P(Rows, IMAPDialogueTest, ::testing::ValuesIn(CASES),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
