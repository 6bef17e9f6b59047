/*
 * Sends a message loaded from raw text through the SMTP object and checks whether the wire carries
 * that text or a newly written one. A table row sets the switch, an optional change after loading
 * and optional signing, and the fixture supplies fresh objects per row. The scripted server plays
 * one plain transaction, and the DATA part cut from its record is compared with the expected
 * bytes. The signing row ends earlier, at the send failure it expects, so its server is not
 * started.
 */
#include <gtest/gtest.h>

#include <string>

#include "objects/message/Message.h"
#include "objects/smtp/SMTP.h"
#include "platform/Bstr.h"
#include "platform/CodePage.h"
#include "platform/Socket.h"
#include "tests/support/ErrorRecord.h"
#include "tests/support/ScriptedServer.h"

namespace {

using corvelin::test::CScriptedServer;
using corvelin::test::TakeErrorRecord;

// A message as a file from another system holds it: LF line ends, a structure of its own, a
// field the writer would not write, and a line that begins with a period.
const std::string LOADED =
    "From: Sam <sam@example.test>\n"
    "To: ann@example.test\n"
    "Subject: as it was\n"
    "X-Archived-By: filer 2.1\n"
    "MIME-Version: 1.0\n"
    "Content-Type: multipart/alternative; boundary=\"b1\"\n"
    "\n"
    "--b1\n"
    "Content-Type: text/plain; charset=us-ascii\n"
    "\n"
    ".hello\n"
    "--b1--\n";
// The same text after transfer: LF becomes CRLF, ".hello" gains a second period because SMTP
// doubles a leading one, and a lone period ends the data.
const std::string ON_THE_WIRE =
    "From: Sam <sam@example.test>\r\n"
    "To: ann@example.test\r\n"
    "Subject: as it was\r\n"
    "X-Archived-By: filer 2.1\r\n"
    "MIME-Version: 1.0\r\n"
    "Content-Type: multipart/alternative; boundary=\"b1\"\r\n"
    "\r\n"
    "--b1\r\n"
    "Content-Type: text/plain; charset=us-ascii\r\n"
    "\r\n"
    "..hello\r\n"
    "--b1--\r\n"
    ".\r\n";

struct SLoadedCase {
    // Becomes the test's name suffix, so it must be unique and hold only characters googletest
    // accepts there.
    const char* name;
    // The input put into the SendAsLoaded property; sentAsLoaded below is the expected outcome.
    bool sendAsLoaded;
    bool changedAfterLoading;
    bool sign;
    bool sentAsLoaded;
};

// googletest finds this by argument-dependent lookup and prints the row's name instead of its raw
// bytes.
void PrintTo(const SLoadedCase& c, std::ostream* out) {
    *out << c.name;
}

class SMTPSendAsLoadedTest : public ::testing::TestWithParam<SLoadedCase> {
protected:
    void SetUp() override {
        ASSERT_EQ(CSMTP::CreateInstance(nullptr, IID_ISMTP, reinterpret_cast<void**>(&m_smtp)),
                  S_OK);
        ASSERT_EQ(
            CMessage::CreateInstance(nullptr, IID_IMessage, reinterpret_cast<void**>(&m_message)),
            S_OK);
    }
    void TearDown() override {
        m_message->Release();
        m_smtp->Release();
    }

    ISMTP* m_smtp = nullptr;
    IMessage* m_message = nullptr;
};

// Only a message loaded and left as it was goes out as its text, and only when asked; a message
// changed since, or one to be signed, is written anew from its properties as before.
TEST_P(SMTPSendAsLoadedTest, SendsTheLoadedTextOnlyWhenAskedAndUnchanged) {
    const SLoadedCase& c = GetParam();
    BSTR raw = corvelin::ToBstr(LOADED);
    // Loading comes first, so that the subject set below counts as a change made after it.
    ASSERT_EQ(m_message->PutRaw(raw), S_OK);
    SysFreeString(raw);
    if (c.changedAfterLoading) {
        BSTR subject = corvelin::ToBstr("changed");
        ASSERT_EQ(m_message->put_Subject(subject), S_OK);
        SysFreeString(subject);
    }
    if (c.sign) {
        // Signing that cannot work (no key) shows the message took the signing road.
        IMessageSigning* signing = nullptr;
        ASSERT_EQ(
            m_message->QueryInterface(IID_IMessageSigning, reinterpret_cast<void**>(&signing)),
            S_OK);
        ASSERT_EQ(signing->put_DKIMSign(VARIANT_TRUE), S_OK);
        signing->Release();
    }
    ISMTPEnvelope* envelope = nullptr;
    ASSERT_EQ(m_smtp->QueryInterface(IID_ISMTPEnvelope, reinterpret_cast<void**>(&envelope)), S_OK);
    // Starts as the opposite of the expected default, so the check passes only if the getter
    // really writes VARIANT_FALSE.
    VARIANT_BOOL asLoaded = VARIANT_TRUE;
    EXPECT_EQ(envelope->get_SendAsLoaded(&asLoaded), S_OK);
    EXPECT_EQ(asLoaded, VARIANT_FALSE);
    EXPECT_EQ(envelope->put_SendAsLoaded(c.sendAsLoaded ? VARIANT_TRUE : VARIANT_FALSE), S_OK);
    envelope->Release();

    CScriptedServer server;
    server.Send("220 ready\r\n")
        .Expect("HELO " + corvelin::LocalHostName() + "\r\n")
        .Send("250 hi\r\n")
        .Expect("MAIL FROM:<sam@example.test>\r\n")
        .Send("250 ok\r\n")
        .Expect("RCPT TO:<ann@example.test>\r\n")
        .Send("250 ok\r\n")
        .Expect("DATA\r\n")
        .Send("354 go on\r\n")
        .ExpectData()
        .Send("250 queued\r\n")
        .Expect("QUIT\r\n")
        .Send("221 bye\r\n");
    if (!c.sign) {
        server.Start();
    }
    BSTR host = corvelin::ToBstr("127.0.0.1");
    m_smtp->put_ServerAddr(host);
    SysFreeString(host);
    m_smtp->put_ServerPort(server.Port());
    m_smtp->put_TimeoutMS(2000);
    const HRESULT sent = m_smtp->Send(m_message);
    if (c.sign) {
        // A message to be signed is composed for its signature, whatever SendAsLoaded says.
        EXPECT_EQ(sent, DISP_E_EXCEPTION);
        EXPECT_NE(TakeErrorRecord().description.find("DKIM"), std::string::npos);
        return;
    }
    EXPECT_EQ(sent, S_OK);
    const std::string received = server.Finish();
    // The search for the end starts at DATA, so nothing earlier in the dialogue can match it.
    const std::size_t data = received.find("DATA\r\n");
    ASSERT_NE(data, std::string::npos);
    const std::size_t end = received.find("\r\n.\r\n", data);
    ASSERT_NE(end, std::string::npos);
    // 6 is the length of "DATA\r\n" and 5 that of "\r\n.\r\n", so the terminator stays in. With
    // data at 100 and end at 400, 299 characters are taken from 106.
    const std::string text = received.substr(data + 6, end + 5 - (data + 6));
    if (c.sentAsLoaded) {
        EXPECT_EQ(text, ON_THE_WIRE);
    } else {
        EXPECT_NE(text, ON_THE_WIRE);
        // The loaded text has no X-Mailer field, so finding one shows that the message was
        // composed anew.
        EXPECT_NE(text.find("X-Mailer:"), std::string::npos) << text;
    }
}

// The last row's sentAsLoaded is not read, because the test returns after the signing failure.
INSTANTIATE_TEST_SUITE_P(
    Rows, SMTPSendAsLoadedTest,
    ::testing::Values(SLoadedCase{"WrittenAnewByDefault", false, false, false, false},
                      SLoadedCase{"AsLoadedWhenAsked", true, false, false, true},
                      SLoadedCase{"WrittenAnewOnceChanged", true, true, false, false},
                      SLoadedCase{"SignedMailIsComposedForItsSignature", true, false, true, false}),
    [](const ::testing::TestParamInfo<SLoadedCase>& row) { return row.param.name; });

}  // namespace
