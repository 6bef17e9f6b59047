// Golden round trips: messages the component composes, saved with SaveToFile and read back with
// LoadFromFile, give back every property and every attachment byte, the texts exactly, also where
// an attachment follows them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "encoding/MailDate.h"
#include "tests/message/ModelFixture.h"
#include "tests/objects/message/MessageObject.h"
#include "tests/support/TestText.h"

namespace {

using corvelin::test::ReadFile;

std::string EveryByte() {
    std::string bytes;
    for (int round = 0; round < 2; ++round) {
        for (int b = 0; b < 256; ++b) {
            bytes += static_cast<char>(b);
        }
    }
    return bytes;
}

// Periods that begin lines, a line of one and of two periods, and one after a soft break.
const std::string TEXT = ".one\r\n..two\r\n.\r\n" + std::string(77, 'x') + ".soft\r\nend caf\xE9";
const std::string HTML = "<p>caf\xE9</p>\r\n.<b>x</b>";

struct RoundTripCase {
    const char* name;
    const char* charset;
    // The calls in order: T = Text, H = TextHTML, A = the three attachments.
    const char* calls;
};

void PrintTo(const RoundTripCase& c, std::ostream* os) {
    *os << c.name;
}

class MessageRoundTripTest : public ModelTest, public testing::WithParamInterface<RoundTripCase> {
protected:
    // The attachments in the order they are added, as file name and contents.
    const std::vector<std::pair<std::string, std::string>> m_files = {
        {"bytes.bin", EveryByte()}, {"empty.txt", ""}, {"notes.txt", "one\r\ntwo\r\n"}};

    void Compose(CMessageHandle& message, const RoundTripCase& c) {
        message.Put(&IMessage::put_CharSet, c.charset);
        message.Put(&IMessage::put_Sender, "Ann Lee <ann@x>");
        message.Put(&IMessage::put_Recipients, "bob@x; Cy <cy@x>");
        message.Put(&IMessage::put_RecipientsCC, "cc@x");
        message.Put(&IMessage::put_RecipientsBCC, "dave@x; Eve <eve@x>");
        message.Put(&IMessage::put_Subject, "Caf\xE9 report");
        message.Put(&IMessage::put_ReplyTo, "desk@x");
        message->put_PriorityLevel(High);
        message->put_Date(TimeToDate(FIXED_DATE));
        for (const char* call = c.calls; *call != '\0'; ++call) {
            if (*call == 'T') {
                message.Put(&IMessage::put_Text, TEXT);
            } else if (*call == 'H') {
                message.Put(&IMessage::put_TextHTML, HTML);
            } else {
                for (const auto& [name, contents] : m_files) {
                    ASSERT_EQ(message.Put(&IMessage::AddAttachment, WriteFile(name, contents)),
                              S_OK);
                }
            }
        }
    }
};

TEST_P(MessageRoundTripTest, SavedAndLoadedGivesEveryPropertyBack) {
    const RoundTripCase& c = GetParam();
    const std::string calls = c.calls;
    CMessageHandle composed;
    Compose(composed, c);
    const std::string path = m_dir + "/saved.eml";
    ASSERT_EQ(composed.Put(&IMessage::SaveToFile, path), S_OK);

    CMessageHandle loaded;
    ASSERT_EQ(loaded.Put(&IMessage::LoadFromFile, path), S_OK);
    for (auto getter : {&IMessage::get_Sender, &IMessage::get_Recipients,
                        &IMessage::get_RecipientsCC, &IMessage::get_RecipientsBCC,
                        &IMessage::get_Subject, &IMessage::get_ReplyTo, &IMessage::get_CharSet}) {
        EXPECT_EQ(loaded.Get(getter), composed.Get(getter));
    }
    EXPECT_EQ(loaded.Get(&IMessage::get_RecipientsBCC), "dave@x;Eve <eve@x>");
    _MessagePriorityLevel priority = Normal;
    loaded->get_PriorityLevel(&priority);
    EXPECT_EQ(priority, High);
    DATE date = 0;
    loaded->get_Date(&date);
    EXPECT_EQ(DateToTime(date), FIXED_DATE);

    const bool hasText = calls.find('T') != std::string::npos;
    const bool hasHtml = calls.find('H') != std::string::npos;
    // Without a text, the loaded message has an empty Text: a preamble is no text.
    const std::string noText;
    EXPECT_EQ(loaded.Get(&IMessage::get_Text), hasText ? TEXT : noText);
    EXPECT_EQ(loaded.Get(&IMessage::get_TextHTML), hasHtml ? HTML : "");

    // Received attachments keep the order of the text.
    LONG count = 0;
    loaded->GetAttachmentCount(&count);
    const bool hasAttachments = calls.find('A') != std::string::npos;
    ASSERT_EQ(count, hasAttachments ? 3 : 0);
    for (LONG i = 0; i < count; ++i) {
        const auto& [name, contents] = m_files[static_cast<std::size_t>(i)];
        BSTR shown = nullptr;
        loaded->GetAttachmentName(i, &shown);
        EXPECT_EQ(corvelin::BstrToNarrow(shown), name);
        SysFreeString(shown);
        LONG size = -1;
        loaded->GetAttachmentSize(i, &size);
        EXPECT_EQ(size, static_cast<LONG>(contents.size())) << name;
        // A stale file in the way shows that the empty attachment is written too.
        BSTR target = corvelin::ToBstr(WriteFile("out-" + name, "stale"));
        EXPECT_EQ(loaded->SaveAttachment(i, target), S_OK);
        SysFreeString(target);
        EXPECT_TRUE(ReadFile(m_dir + "/out-" + name) == contents) << name;
    }

    // The loaded message is the file: saving it again writes the same bytes.
    const std::string file = ReadFile(path);
    EXPECT_EQ(loaded.Get(&IMessage::GetRaw), file);
    ASSERT_EQ(loaded.Put(&IMessage::SaveToFile, m_dir + "/again.eml"), S_OK);
    EXPECT_TRUE(ReadFile(m_dir + "/again.eml") == file);

    // Edited, composed and read again, it lists its attachments in the same order.
    loaded.Put(&IMessage::put_Subject, "edited");
    CMessageHandle again;
    ASSERT_EQ(again.Put(&IMessage::PutRaw, loaded.Get(&IMessage::GetRaw)), S_OK);
    LONG againCount = 0;
    again->GetAttachmentCount(&againCount);
    ASSERT_EQ(againCount, count);
    for (LONG i = 0; i < count; ++i) {
        BSTR shown = nullptr;
        again->GetAttachmentName(i, &shown);
        EXPECT_EQ(corvelin::BstrToNarrow(shown), m_files[static_cast<std::size_t>(i)].first);
        SysFreeString(shown);
    }
}

INSTANTIATE_TEST_SUITE_P(Structures, MessageRoundTripTest,
                         testing::Values(RoundTripCase{"TextOnly", "iso-8859-1", "T"},
                                         RoundTripCase{"TextAndHtml", "iso-8859-1", "TH"},
                                         RoundTripCase{"TextAndAttachments", "iso-8859-1", "TA"},
                                         RoundTripCase{"HtmlAndAttachments", "utf-8", "HA"},
                                         RoundTripCase{"Everything", "utf-8", "THA"},
                                         RoundTripCase{"AttachmentsOnly", "iso-8859-1", "A"}),
                         [](const testing::TestParamInfo<RoundTripCase>& p) {
                             return p.param.name;
                         });

}  // namespace
