#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/ErrorInfo.h"
#include "tests/message/ModelFixture.h"
#include "tests/objects/message/MessageObject.h"

namespace {

std::string ErrorDescription() {
    IErrorInfo* info = nullptr;
    if (GetErrorInfo(0, &info) != S_OK || info == nullptr) {
        return "<no record>";
    }
    BSTR description = nullptr;
    info->GetDescription(&description);
    std::string text = corvelin::BstrToNarrow(description);
    SysFreeString(description);
    info->Release();
    return text;
}

class MessageAttachmentsTest : public ModelTest {
protected:
    LONG Count() {
        LONG count = -5;
        EXPECT_EQ(m_message->GetAttachmentCount(&count), S_OK);
        return count;
    }
    std::string Name(LONG index) {
        BSTR before = corvelin::ToBstr("untouched");
        BSTR name = before;
        EXPECT_EQ(m_message->GetAttachmentName(index, &name), S_OK);
        std::string text = corvelin::BstrToNarrow(name);
        SysFreeString(name);
        if (name != before) {
            SysFreeString(before);
        }
        return text;
    }
    // Adds a received attachment (data held in the part).
    void AddReceived(const char* type, const std::string& bytes) {
        CMailBodyPart part;
        part.m_contentType = type;
        part.m_name = std::string(type).substr(std::string(type).find('/') + 1);
        auto data = std::make_unique<BYTE[]>(bytes.size());
        std::memcpy(data.get(), bytes.data(), bytes.size());
        part.SetData(std::move(data), static_cast<LONG>(bytes.size()));
        m_message.Object().AddBodyPart(part);
    }

    CMessageHandle m_message;
};

TEST_F(MessageAttachmentsTest, AddAttachmentReportsWhenNothingWasAdded) {
    EXPECT_EQ(m_message.Put(&IMessage::AddAttachment, m_dir + "/missing.txt"), DISP_E_EXCEPTION);
    EXPECT_EQ(ErrorDescription(), "AddAttachment error");
    EXPECT_EQ(Count(), 0);
    EXPECT_FALSE(m_message.Object().m_multipart);

    const std::string a = WriteFile("a.txt", "a");
    EXPECT_EQ(m_message.Put(&IMessage::AddAttachment, a + ";" + m_dir + "/missing.txt"), S_OK);
    EXPECT_EQ(Count(), 1);
    EXPECT_EQ(Name(0), "a.txt");
    EXPECT_EQ(m_message.Object().m_body.m_contentType, "multipart/mixed");
}

TEST_F(MessageAttachmentsTest, IndexesThatLocateNothing) {
    m_message.Put(&IMessage::AddAttachment, WriteFile("a.txt", "a"));
    LONG result = 0;
    for (const LONG index : {-1, 1, 5}) {
        EXPECT_EQ(Name(index), "untouched") << index;
        LONG size = 99;
        EXPECT_EQ(m_message->GetAttachmentSize(index, &size), S_OK);
        EXPECT_EQ(size, 99);
        EXPECT_EQ(m_message->ClearAttachment(index, &result), S_OK);
        EXPECT_EQ(result, 1);
    }
    EXPECT_EQ(Count(), 1);
    EXPECT_EQ(m_message->ClearAttachment(0, &result), S_OK);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(Count(), 0);
}

TEST_F(MessageAttachmentsTest, ComposedAttachmentHasNoSizeAndSavesNothing) {
    m_message.Put(&IMessage::AddAttachment, WriteFile("a.txt", "abc"));
    LONG size = 99;
    EXPECT_EQ(m_message->GetAttachmentSize(0, &size), S_OK);
    EXPECT_EQ(size, 0);
    BSTR path = corvelin::ToBstr(m_dir + "/out.txt");
    EXPECT_EQ(m_message->SaveAttachment(0, path), S_OK);
    SysFreeString(path);
    EXPECT_FALSE(std::filesystem::exists(m_dir + "/out.txt"));
}

TEST_F(MessageAttachmentsTest, ReceivedAttachmentsAmongTextChildren) {
    CMessage& object = m_message.Object();
    m_message.Put(&IMessage::put_Text, "plain");
    m_message.Put(&IMessage::put_TextHTML, "<p/>");
    AddReceived("image/png", "PNGDATA");
    AddReceived("application/pdf", "%PDF");
    ASSERT_EQ(object.m_body.GetChildCount(), 4);
    EXPECT_EQ(Count(), 2);
    EXPECT_EQ(Name(0), "png");
    LONG size = 0;
    EXPECT_EQ(m_message->GetAttachmentSize(1, &size), S_OK);
    EXPECT_EQ(size, 4);

    BSTR path = corvelin::ToBstr(m_dir + "/pic.png");
    EXPECT_EQ(m_message->SaveAttachment(0, path), S_OK);
    SysFreeString(path);
    std::ifstream in(m_dir + "/pic.png", std::ios::binary);
    std::stringstream saved;
    saved << in.rdbuf();
    EXPECT_EQ(saved.str(), "PNGDATA");

    LONG result = 0;
    EXPECT_EQ(m_message->ClearAllAttachments(&result), S_OK);
    EXPECT_EQ(result, 3);
    EXPECT_EQ(Count(), 0);
    EXPECT_EQ(object.m_body.GetChildCount(), 2);
    EXPECT_EQ(m_message.Get(&IMessage::get_TextHTML), "<p/>");
}

TEST_F(MessageAttachmentsTest, ClearAllOnASinglePartMessage) {
    LONG result = 0;
    EXPECT_EQ(m_message->ClearAllAttachments(&result), S_OK);
    EXPECT_EQ(result, -1);
}

}  // namespace
