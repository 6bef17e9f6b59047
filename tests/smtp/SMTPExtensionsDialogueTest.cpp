// Transfers with UseEHLO on: the parameters of MAIL for what the server offers, refusals before
// MAIL, and pipelined groups.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "message/MailMessage.h"
#include "platform/LastError.h"
#include "smtp/SMTPConnection.h"
#include "tests/smtp/SMTPTestConnection.h"
#include "tests/support/DkimKeys.h"
#include "tests/support/ScriptedServer.h"
#include "tests/support/TempDirectory.h"

namespace {

using corvelin::test::CScriptedServer;
using ::testing::IsEmpty;

constexpr std::int64_t FIXED_DATE = 1059998587;  // 2003-08-04 12:03:07 UTC

const char* const EIGHT_BIT_BODY =
    "Gr\xC3\xBC\xC3\x9F"
    "e\r\n";
const char* const UTF8_ADDRESS =
    "j\xC3\xB6rg@b\xC3\xBC"
    "cher.example";

class SMTPExtensionsDialogueTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_message.m_date = FIXED_DATE;
        m_message.m_sender.m_address = "sam@example.test";
        m_message.AddRecipients("ann@example.test", RecipientTo);
        m_message.SetPlainText("hello\r\n");
        m_connection.SetUseEHLO(true);
    }
    void TearDown() override { m_connection.Disconnect(false); }
    // The greeting and EHLO, answered with ehloReply (CR LF included).
    void Greet(const std::string& ehloReply) {
        m_server.Send("220 ready\r\n").Expect("EHLO client.example\r\n").Send(ehloReply);
    }
    void Open() {
        m_server.Start();
        ASSERT_TRUE(m_connection.Connect("127.0.0.1", 0, "", "", m_server.Port(), nullptr));
    }
    // What the client sent after EHLO.
    std::string Transfer() {
        std::string all = m_server.Finish();
        EXPECT_THAT(m_server.Problems(), IsEmpty());
        return all.substr(std::string("EHLO client.example\r\n").size());
    }
    // What the server keeps of the message: its text and the line end before the end of data.
    std::string Size() { return std::to_string(m_message.ComposeText().size() + 2); }
    // A transaction for ann that the server accepts, its MAIL line given.
    void Accepted(const std::string& mail) {
        m_server.Expect(mail).Send("250 ok\r\n");
        m_server.Expect("RCPT TO:<ann@example.test>\r\n").Send("250 ok\r\n");
        m_server.Expect("DATA\r\n").Send("354 go on\r\n");
        m_server.ExpectData().Send("250 queued\r\n");
    }

    CMailMessage m_message;
    CScriptedServer m_server;
    CTestConnection m_connection;
};

struct ParameterCase {
    const char* name;
    std::string offered;  // extension lines of the reply to EHLO, each with its CR LF
    std::function<void(CMailMessage&)> fill;
    // The parameters after "MAIL FROM:<sender>", with {size} standing for the message's size.
    std::string parameters;
};

void PrintTo(const ParameterCase& c, std::ostream* out) {
    *out << c.name;
}

class SMTPMailParameterTest : public SMTPExtensionsDialogueTest,
                              public ::testing::WithParamInterface<ParameterCase> {};

TEST_P(SMTPMailParameterTest, MailCarriesWhatTheServerOffersAndTheMessageNeeds) {
    const ParameterCase& c = GetParam();
    c.fill(m_message);
    std::string parameters = c.parameters;
    if (const std::size_t at = parameters.find("{size}"); at != std::string::npos) {
        parameters.replace(at, 6, Size());
    }
    const std::string recipient = m_message.GetRecipient(0, RecipientTo)->m_address;
    Greet("250-hi\r\n" + c.offered + "250 HELP\r\n");
    const std::string envelope =
        "MAIL FROM:<" + m_message.m_sender.m_address + ">" + parameters + "\r\n";
    m_server.Expect(envelope).Send("250 ok\r\n");
    m_server.Expect("RCPT TO:<" + recipient + ">\r\n").Send("250 ok\r\n");
    m_server.Expect("DATA\r\n").Send("354 go on\r\n");
    m_server.ExpectData().Send("250 queued\r\n");
    Open();
    EXPECT_TRUE(m_connection.SendMessage(m_message));
    EXPECT_TRUE(m_connection.LastFailure().IsOk());
    m_connection.Disconnect(false);
    const std::string sent = Transfer();
    EXPECT_EQ(sent.substr(0, envelope.size()), envelope);
}

const auto EIGHT_BIT = [](CMailMessage& m) { m.m_body.SetText(EIGHT_BIT_BODY); };

INSTANTIATE_TEST_SUITE_P(
    Offers, SMTPMailParameterTest,
    ::testing::Values(
        ParameterCase{"NothingOffered", "", EIGHT_BIT, ""},
        // RFC 1870 §3: the size is announced whenever SIZE is offered, with or without a limit.
        ParameterCase{"SizeWithoutLimit", "250-SIZE\r\n", [](CMailMessage&) {}, " SIZE={size}"},
        ParameterCase{"SizeAboveTheMessage", "250-SIZE 1000000\r\n", [](CMailMessage&) {},
                      " SIZE={size}"},
        ParameterCase{"EightBitData", "250-8BITMIME\r\n", EIGHT_BIT, " BODY=8BITMIME"},
        ParameterCase{"SevenBitData", "250-8BITMIME\r\n", [](CMailMessage&) {}, ""},
        ParameterCase{"EightBitDataWithoutTheOffer", "250-SMTPUTF8\r\n", EIGHT_BIT, ""},
        ParameterCase{"InternationalRecipient", "250-SMTPUTF8\r\n",
                      [](CMailMessage& m) {
                          m.ClearRecipients(RecipientTo);
                          m.AddRecipient(CMailAddress("", UTF8_ADDRESS), RecipientTo);
                      },
                      " SMTPUTF8"},
        ParameterCase{"AsciiAddressesWithSmtpUtf8Offered", "250-SMTPUTF8\r\n", [](CMailMessage&) {},
                      ""},
        ParameterCase{"Everything", "250-size 50000\r\n250-8bitmime\r\n250-SMTPUTF8\r\n",
                      [](CMailMessage& m) {
                          m.m_sender.m_address = UTF8_ADDRESS;
                          EIGHT_BIT(m);
                      },
                      " SIZE={size} BODY=8BITMIME SMTPUTF8"}));

struct BeforeMailCase {
    const char* name;
    std::string offered;
    std::function<void(CMailMessage&)> fill;
    unsigned sizeBelowMessage;  // the SIZE limit's distance below the message size, when offered
    std::string failure;        // with {size} and {limit}
    DWORD lastError;
};

void PrintTo(const BeforeMailCase& c, std::ostream* out) {
    *out << c.name;
}

class SMTPBeforeMailTest : public SMTPExtensionsDialogueTest,
                           public ::testing::WithParamInterface<BeforeMailCase> {};

// Nothing of the message goes out, and the connection still carries the next command.
TEST_P(SMTPBeforeMailTest, RefusesBeforeMailAndSendsNothing) {
    const BeforeMailCase& c = GetParam();
    c.fill(m_message);
    const std::string size = Size();
    const std::string limit = std::to_string(std::stoull(size) - c.sizeBelowMessage);
    std::string offered = c.offered;
    std::string failure = c.failure;
    for (std::string* text : {&offered, &failure}) {
        for (const auto& [from, to] : {std::pair{"{size}", size}, std::pair{"{limit}", limit}}) {
            if (const std::size_t at = text->find(from); at != std::string::npos) {
                text->replace(at, std::string(from).size(), to);
            }
        }
    }
    Greet("250-hi\r\n" + offered + "250 PIPELINING\r\n");
    m_server.Expect("QUIT\r\n").Send("221 bye\r\n");
    Open();
    WSASetLastError(0);
    EXPECT_FALSE(m_connection.SendMessage(m_message));
    EXPECT_EQ(GetLastError(), c.lastError);
    EXPECT_TRUE(m_connection.RefusedBeforeSending());
    EXPECT_EQ(m_connection.Failure(), failure);
    EXPECT_EQ(m_connection.LastFailure().kind, SDialogueOutcome::Kind::BadArgument);
    EXPECT_TRUE(m_connection.Disconnect(true));
    EXPECT_EQ(Transfer(), "QUIT\r\n");
}

INSTANTIATE_TEST_SUITE_P(
    Refusals, SMTPBeforeMailTest,
    ::testing::Values(
        // RFC 1870 §6.1, the limit one octet below the message (one at it is sent: above).
        BeforeMailCase{"LargerThanTheSizeLimit", "250-SIZE {limit}\r\n", [](CMailMessage&) {}, 1,
                       "CSMTPConnection::SendMessage, The message of {size} bytes is larger than "
                       "the {limit} bytes the SMTP server 127.0.0.1 accepts",
                       WSAEMSGSIZE},
        BeforeMailCase{"InternationalSenderWithoutSmtpUtf8", "250-8BITMIME\r\n",
                       [](CMailMessage& m) { m.m_sender.m_address = UTF8_ADDRESS; }, 0,
                       std::string("CSMTPConnection::SendMessage, The address \"") + UTF8_ADDRESS +
                           "\" needs SMTPUTF8, which the SMTP server 127.0.0.1 does not offer",
                       WSAEOPNOTSUPP},
        BeforeMailCase{
            "InternationalBccWithoutSmtpUtf8", "",
            [](CMailMessage& m) { m.AddRecipient(CMailAddress("", UTF8_ADDRESS), RecipientBcc); },
            0,
            std::string("CSMTPConnection::SendMessage, The address \"") + UTF8_ADDRESS +
                "\" needs SMTPUTF8, which the SMTP server 127.0.0.1 does not offer",
            WSAEOPNOTSUPP},
        // Latin-1 bytes, which SMTPUTF8 would carry as another address.
        BeforeMailCase{"AddressThatIsNotUtf8", "250-SMTPUTF8\r\n",
                       [](CMailMessage& m) {
                           m.AddRecipient(CMailAddress("", "j\xF6rg@example.test"), RecipientCc);
                       },
                       0,
                       "CSMTPConnection::SendMessage, The address \"j\xF6rg@example.test\" is "
                       "not UTF-8, which SMTPUTF8 requires",
                       WSAEINVAL}));

// Composed before MAIL to learn whether it holds 8-bit bytes, a message whose attachment cannot
// be read fails there, as it would fail the data phase, and nothing of it is sent.
TEST_F(SMTPExtensionsDialogueTest, AnUnreadableAttachmentFailsBeforeMail) {
    corvelin::test::CTempDirectory directory("unreadable");
    const std::string path = directory.PathOf("gone.bin");
    std::ofstream(path) << "data";
    ASSERT_EQ(m_message.AddAttachments(path), 1);
    unlink(path.c_str());
    Greet("250-hi\r\n250 8BITMIME\r\n");
    m_server.Expect("QUIT\r\n").Send("221 bye\r\n");
    Open();
    EXPECT_FALSE(m_connection.SendMessage(m_message));
    EXPECT_TRUE(m_connection.RefusedBeforeSending());
    EXPECT_THAT(m_connection.Failure(),
                ::testing::StartsWith(
                    "CSMTPConnection::SendBodyPart, Failed in call to send body parts body, "
                    "GetLastError returns: "));
    EXPECT_TRUE(m_connection.Disconnect(true));
    EXPECT_EQ(Transfer(), "QUIT\r\n");
}

TEST_F(SMTPExtensionsDialogueTest, AMessageAtTheSizeLimitIsSent) {
    Greet("250-hi\r\n250 SIZE " + Size() + "\r\n");
    Accepted("MAIL FROM:<sam@example.test> SIZE=" + Size() + "\r\n");
    Open();
    EXPECT_TRUE(m_connection.SendMessage(m_message));
    m_connection.Disconnect(false);
    Transfer();
}

// Signed mail announces the size of exactly the signed text it sends.
TEST_F(SMTPExtensionsDialogueTest, SignedMessageAnnouncesItsSignedSize) {
    corvelin::test::CTempDirectory directory("signed-size");
    corvelin::test::CDkimKeys keys(directory.Path());
    ASSERT_TRUE(keys.Made());
    m_message.m_dkim.m_sign = true;
    m_message.m_dkim.m_domain = "example.test";
    m_message.m_dkim.m_selector = "ed25519";
    m_message.m_dkim.m_keyFile = keys.Key("ed25519");
    const std::string composed = m_message.ComposeText();
    ASSERT_THAT(composed, ::testing::StartsWith("DKIM-Signature: "));
    const std::string size = std::to_string(composed.size() + 2);
    Greet("250-hi\r\n250 SIZE\r\n");
    m_server.Expect("MAIL FROM:<sam@example.test> SIZE=" + size + "\r\n").Send("250 ok\r\n");
    m_server.Expect("RCPT TO:<ann@example.test>\r\n").Send("250 ok\r\n");
    m_server.Expect("DATA\r\n").Send("354 go on\r\n");
    m_server.ExpectData(composed + "\r\n.\r\n").Send("250 queued\r\n");
    Open();
    EXPECT_TRUE(m_connection.SendMessage(m_message));
    EXPECT_TRUE(m_connection.LastFailure().IsOk());
    m_connection.Disconnect(false);
    Transfer();
}

// The server reads the whole group before it answers anything: a client that waited for the
// reply to MAIL would never send the rest.
TEST_F(SMTPExtensionsDialogueTest, PipelinedGroupGoesOutBeforeAnyReply) {
    m_message.AddRecipients("bob@example.test", RecipientCc);
    Greet("250-hi\r\n250-PIPELINING\r\n250 SIZE\r\n");
    const std::string group = "MAIL FROM:<sam@example.test> SIZE=" + Size() +
                              "\r\nRCPT TO:<ann@example.test>\r\nRCPT TO:<bob@example.test>\r\n"
                              "DATA\r\n";
    m_server.Expect(group.substr(0, group.find("\r\n") + 2))
        .Expect("RCPT TO:<ann@example.test>\r\n")
        .Expect("RCPT TO:<bob@example.test>\r\n")
        .Expect("DATA\r\n")
        .Send("250 ok\r\n250 ok\r\n250 ok\r\n354 go on\r\n")
        .ExpectData()
        .Send("250 queued\r\n");
    m_server.Expect("QUIT\r\n").Send("221 bye\r\n");
    Open();
    EXPECT_TRUE(m_connection.SendMessage(m_message));
    EXPECT_EQ(m_connection.GetLastResponse(), "250 queued");
    EXPECT_TRUE(m_connection.Disconnect(true));
    const std::string sent = Transfer();
    EXPECT_EQ(sent.substr(0, group.size()), group);
    EXPECT_TRUE(m_connection.LastFailure().IsOk());
}

// A group holds at most 100 commands: the client reads their replies before it writes more, so
// that a server that stops reading while its replies wait cannot leave both sides waiting.
TEST_F(SMTPExtensionsDialogueTest, ALargeGroupWaitsForTheRepliesOfItsFirstHundredCommands) {
    m_message.ClearRecipients(RecipientTo);
    std::string first = "MAIL FROM:<sam@example.test>\r\n";
    std::string rest;
    for (int i = 0; i < 150; ++i) {
        const std::string address = "r" + std::to_string(i) + "@example.test";
        m_message.AddRecipient(CMailAddress("", address), RecipientTo);
        (i < 99 ? first : rest) += "RCPT TO:<" + address + ">\r\n";
    }
    rest += "DATA\r\n";
    std::string replies;
    for (int i = 0; i < 100; ++i) {
        replies += "250 ok\r\n";
    }
    Greet("250-hi\r\n250 PIPELINING\r\n");
    for (const std::string* part : {&first, &rest}) {
        for (std::size_t at = 0; at < part->size();) {
            const std::size_t end = part->find("\r\n", at) + 2;
            m_server.Expect(part->substr(at, end - at));
            at = end;
        }
        if (part == &first) {
            m_server.ExpectQuiet(300).Send(replies);
        }
    }
    m_server.Send(replies.substr(0, 51 * 8) + "354 go on\r\n").ExpectData().Send("250 queued\r\n");
    Open();
    EXPECT_TRUE(m_connection.SendMessage(m_message));
    EXPECT_TRUE(m_connection.LastFailure().IsOk());
    m_connection.Disconnect(false);
    Transfer();
}

struct PipelinedRefusalCase {
    const char* name;
    std::string replies;  // to MAIL, RCPT ann, RCPT bob, DATA
    std::string failure;  // the failure kept: the first refusal reported
    std::string lastResponse;
    bool endsData;  // a lone end-of-data line follows the group
    bool usable;    // the connection carries QUIT afterwards
};

void PrintTo(const PipelinedRefusalCase& c, std::ostream* out) {
    *out << c.name;
}

class SMTPPipelinedRefusalTest : public SMTPExtensionsDialogueTest,
                                 public ::testing::WithParamInterface<PipelinedRefusalCase> {};

// Every reply of the group is read in order; a refused transaction delivers nothing, not even an
// empty message to the recipients that were accepted.
TEST_P(SMTPPipelinedRefusalTest, ReadsEveryReplyAndDeliversNothing) {
    const PipelinedRefusalCase& c = GetParam();
    m_message.AddRecipients("bob@example.test", RecipientTo);
    Greet("250-hi\r\n250 PIPELINING\r\n");
    const std::string group =
        "MAIL FROM:<sam@example.test>\r\nRCPT TO:<ann@example.test>\r\n"
        "RCPT TO:<bob@example.test>\r\nDATA\r\n";
    m_server.Expect("MAIL FROM:<sam@example.test>\r\n")
        .Expect("RCPT TO:<ann@example.test>\r\n")
        .Expect("RCPT TO:<bob@example.test>\r\n")
        .Expect("DATA\r\n")
        .Send(c.replies);
    std::string after;
    if (c.endsData) {
        m_server.Expect(".\r\n").Send("554 no valid recipients\r\n");
        after += ".\r\n";
    }
    if (c.usable) {
        m_server.Expect("QUIT\r\n").Send("221 bye\r\n");
        after += "QUIT\r\n";
    }
    Open();
    WSASetLastError(0);
    EXPECT_FALSE(m_connection.SendMessage(m_message));
    EXPECT_EQ(GetLastError(), ERROR_BAD_COMMAND);
    EXPECT_FALSE(m_connection.RefusedBeforeSending());
    EXPECT_EQ(m_connection.GetLastResponse(), c.lastResponse);
    EXPECT_EQ(m_connection.Failure(), c.failure);
    EXPECT_EQ(m_connection.LastFailure().kind, SDialogueOutcome::Kind::Refused);
    EXPECT_EQ(m_connection.IsUsable(), c.usable);
    EXPECT_EQ(m_connection.Disconnect(true), c.usable);
    EXPECT_EQ(Transfer(), group + after);
}

const char* const RCPT_REFUSED =
    "CSMTPConnection::SendRCPTForRecipient, An unexpected RCPT response was received";

INSTANTIATE_TEST_SUITE_P(
    Groups, SMTPPipelinedRefusalTest,
    ::testing::Values(
        // DATA accepted for ann: ending the data would deliver an empty message to her, so the
        // connection is given up with the data unfinished.
        PipelinedRefusalCase{"OneRecipientRefusedDataAccepted",
                             "250 ok\r\n250 ok\r\n550 no bob\r\n354 go on\r\n", RCPT_REFUSED,
                             "550 no bob", false, false},
        // Nobody to deliver to: a lone end-of-data line closes the transaction.
        PipelinedRefusalCase{"AllRecipientsRefusedDataAccepted",
                             "250 ok\r\n550 no ann\r\n550 no bob\r\n354 go on\r\n", RCPT_REFUSED,
                             "550 no ann", true, true},
        PipelinedRefusalCase{"AllRecipientsRefusedDataRefused",
                             "250 ok\r\n550 no ann\r\n550 no bob\r\n554 no valid recipients\r\n",
                             RCPT_REFUSED, "550 no ann", false, true},
        // The recipients' and DATA's refusals follow from MAIL's: only MAIL is reported.
        PipelinedRefusalCase{"MailRefused",
                             "550 no sender\r\n503 no mail\r\n503 no mail\r\n503 no mail\r\n",
                             "CSMTPConnection::SendMessage, An unexpected MAIL response was "
                             "received",
                             "550 no sender", false, true},
        PipelinedRefusalCase{"DataRefused", "250 ok\r\n250 ok\r\n250 ok\r\n451 try later\r\n",
                             "CSMTPConnection::SendMessage, An unexpected DATA response was "
                             "received",
                             "451 try later", false, true}));

// The replies of the group may come in any pieces; each one is matched to its command.
TEST_F(SMTPExtensionsDialogueTest, PipelinedRepliesInPiecesMatchTheirCommands) {
    Greet("250-hi\r\n250 PIPELINING\r\n");
    m_server.Expect("MAIL FROM:<sam@example.test>\r\n")
        .Expect("RCPT TO:<ann@example.test>\r\n")
        .Expect("DATA\r\n")
        .SendChunks({"250 o", "k\r\n250-fine\r\n250 still fine\r\n3", "54 go on\r\n"})
        .ExpectData()
        .Send("250 queued\r\n");
    Open();
    EXPECT_TRUE(m_connection.SendMessage(m_message));
    EXPECT_EQ(m_connection.GetLastResponse(), "250 queued");
    m_connection.Disconnect(false);
    Transfer();
}

// Without UseEHLO the extensions a login's EHLO offers are left alone: no parameters, no
// pipelining, the envelope one reply at a time as it always was.
TEST_F(SMTPExtensionsDialogueTest, WithoutUseEhloALoginsOffersAreNotUsed) {
    m_connection.SetUseEHLO(false);
    Greet("250-hi\r\n250-PIPELINING\r\n250-SIZE 10\r\n250 8BITMIME\r\n");
    m_server.Expect("AUTH LOGIN\r\n").Send("334 VXNlcm5hbWU6\r\n");
    m_server.Expect("dQ==\r\n").Send("334 UGFzc3dvcmQ6\r\n");
    m_server.Expect("cA==\r\n").Send("235 welcome\r\n");
    Accepted("MAIL FROM:<sam@example.test>\r\n");
    m_server.Start();
    ASSERT_TRUE(m_connection.Connect("127.0.0.1", 2, "u", "p", m_server.Port(), nullptr));
    EXPECT_TRUE(m_connection.SendMessage(m_message));
    m_connection.Disconnect(false);
    Transfer();
}

// What the last EHLO offered and the whole of the last reply, for the caller to read.
TEST_F(SMTPExtensionsDialogueTest, ExtensionsAndTheWholeReplyAreKept) {
    Greet("250-mail.example\r\n250-SIZE 100\r\n250 PIPELINING\r\n");
    m_server.Expect("QUIT\r\n").Send("221-see\r\n221 you\r\n");
    Open();
    EXPECT_EQ(m_connection.GetExtensions().Lines(), "SIZE 100\r\nPIPELINING");
    EXPECT_EQ(m_connection.GetWholeResponse(),
              "250-mail.example\r\n250-SIZE 100\r\n250 PIPELINING");
    EXPECT_TRUE(m_connection.Disconnect(true));
    EXPECT_EQ(m_connection.GetWholeResponse(), "221-see\r\n221 you");
    Transfer();
}

}  // namespace
