/*
 * Checks how attachments are added, counted, named, sized, saved and cleared through a message
 * object's interface, and which error descriptions failures leave behind. Attachments come in two
 * kinds: composed ones, added by path and read from their file when saved, and received ones,
 * whose bytes AddReceived places straight into a body part. The fixture's helpers wrap the
 * interface calls and free the strings, while the tests also look at the underlying object to
 * check the body's structure. Out parameters start with marker values, so a call that leaves them
 * alone can be told from one that writes.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/ErrorInfo.h"
#include "tests/message/ModelFixture.h"
#include "tests/objects/message/MessageObject.h"

namespace {

// Fetches the current error record as text, or "<no record>" if there is none. By COM's rules
// fetching also clears the record, so call this once, directly after the failing call. The caller
// owns both the description and the interface reference, hence the two releases.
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
        // An unlikely start value, so a count that was never written can't pass for zero.
        LONG count = -5;
        EXPECT_EQ(m_message->GetAttachmentCount(&count), S_OK);
        return count;
    }
    std::string Name(LONG index) {
        // Keeps the original pointer to notice whether the call replaced it. If the index locates
        // nothing, name still equals before and is freed once, and the result is "untouched";
        // otherwise both strings are freed.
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
    // The path string stays the caller's, so it is freed whether or not saving succeeds.
    HRESULT Save(LONG index, const std::string& path) {
        BSTR target = corvelin::ToBstr(path);
        const HRESULT hr = m_message->SaveAttachment(index, target);
        SysFreeString(target);
        return hr;
    }
    // Adds a received attachment (data held in the part).
    void AddReceived(const char* type, const std::string& bytes) {
        CMailBodyPart part;
        part.m_contentType = type;
        // The name is what follows the slash: "image/png" gives "png". Without a slash, npos + 1
        // wraps to 0 and the whole type becomes the name.
        part.m_name = std::string(type).substr(std::string(type).find('/') + 1);
        auto data = std::make_unique<BYTE[]>(bytes.size());
        std::memcpy(data.get(), bytes.data(), bytes.size());
        // The buffer moves into the part, so data must not be used afterwards.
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
    // Paths are separated by semicolons, and one that can be added is enough for S_OK; the missing
    // one is passed over.
    EXPECT_EQ(m_message.Put(&IMessage::AddAttachment, a + ";" + m_dir + "/missing.txt"), S_OK);
    EXPECT_EQ(Count(), 1);
    EXPECT_EQ(Name(0), "a.txt");
    EXPECT_EQ(m_message.Object().m_body.m_contentType, "multipart/mixed");
}

TEST_F(MessageAttachmentsTest, IndexesThatLocateNothing) {
    m_message.Put(&IMessage::AddAttachment, WriteFile("a.txt", "a"));
    LONG result = 0;
    // The only attachment has index 0, so these lie before, just past and well past the valid
    // range.
    for (const LONG index : {-1, 1, 5}) {
        EXPECT_EQ(Name(index), "untouched") << index;
        LONG size = 99;
        EXPECT_EQ(m_message->GetAttachmentSize(index, &size), S_OK);
        EXPECT_EQ(size, 99);
        EXPECT_EQ(m_message->ClearAttachment(index, &result), S_OK);
        // The result is 1 here as well as for the real removal below, so only the count shows
        // whether something was removed.
        EXPECT_EQ(result, 1);
    }
    EXPECT_EQ(Count(), 1);
    EXPECT_EQ(m_message->ClearAttachment(0, &result), S_OK);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(Count(), 0);
}

TEST_F(MessageAttachmentsTest, AddAttachmentTakesRegularFilesOnly) {
    const std::string folder = m_dir + "/folder";
    std::filesystem::create_directory(folder);
    // Both paths exist but are no regular files; reading /dev/zero would never reach an end.
    for (const std::string& path : {folder, std::string("/dev/zero")}) {
        EXPECT_EQ(m_message.Put(&IMessage::AddAttachment, path), DISP_E_EXCEPTION) << path;
        EXPECT_EQ(ErrorDescription(), "AddAttachment error");
    }
    EXPECT_EQ(m_message.Put(&IMessage::AddAttachment, folder + ";" + WriteFile("a.txt", "a")),
              S_OK);
    EXPECT_EQ(Count(), 1);
    EXPECT_EQ(Name(0), "a.txt");
}

// A composed attachment has no size of its own; saving it writes its file's bytes.
TEST_F(MessageAttachmentsTest, ComposedAttachmentHasNoSizeAndSavesItsFile) {
    m_message.Put(&IMessage::AddAttachment, WriteFile("a.txt", "abc"));
    LONG size = 99;
    EXPECT_EQ(m_message->GetAttachmentSize(0, &size), S_OK);
    // The 99 is overwritten with 0, unlike for an index that locates nothing, where it stays.
    EXPECT_EQ(size, 0);
    EXPECT_EQ(Save(0, m_dir + "/out.txt"), S_OK);
    std::ifstream in(m_dir + "/out.txt", std::ios::binary);
    std::stringstream saved;
    saved << in.rdbuf();
    EXPECT_EQ(saved.str(), "abc");
}

// Saving fails with a description naming the file that could not be read or written, and why.
TEST_F(MessageAttachmentsTest, SaveAttachmentFailuresAreReported) {
    const std::string source = WriteFile("a.txt", "abc");
    m_message.Put(&IMessage::AddAttachment, source);
    AddReceived("image/png", "PNG");
    const std::string target = m_dir + "/missing/out.bin";
    // Index 0 is the composed attachment and 1 the received one; both must report the same write
    // failure.
    for (const LONG index : {0, 1}) {
        EXPECT_EQ(Save(index, target), DISP_E_EXCEPTION) << index;
        EXPECT_EQ(ErrorDescription(),
                  "Corvelin.Message: Error in SaveAttachment while writing attachment file \"" +
                      target + "\": the folder does not exist (error 3).");
    }
    // Adding the file kept only its path, so once it is gone the save fails on reading, before any
    // output file is created.
    std::filesystem::remove(source);
    EXPECT_EQ(Save(0, m_dir + "/out.bin"), DISP_E_EXCEPTION);
    EXPECT_EQ(ErrorDescription(),
              "Corvelin.Message: Error in SaveAttachment while reading attached file \"" + source +
                  "\": the file does not exist (error 2).");
    EXPECT_FALSE(std::filesystem::exists(m_dir + "/out.bin"));
    EXPECT_EQ(Save(5, m_dir + "/out.bin"), S_OK);  // locates nothing
}

TEST_F(MessageAttachmentsTest, ReceivedAttachmentsAmongTextChildren) {
    CMessage& object = m_message.Object();
    m_message.Put(&IMessage::put_Text, "plain");
    m_message.Put(&IMessage::put_TextHTML, "<p/>");
    AddReceived("image/png", "PNGDATA");
    AddReceived("application/pdf", "%PDF");
    // Two text parts and two attachments make four children, but attachment indexes skip the text:
    // 0 is the PNG and 1 the PDF, whose "%PDF" has 4 bytes.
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
    // Only the two text parts remain, and the HTML must still be readable.
    EXPECT_EQ(object.m_body.GetChildCount(), 2);
    EXPECT_EQ(m_message.Get(&IMessage::get_TextHTML), "<p/>");
}

TEST_F(MessageAttachmentsTest, ClearAllOnASinglePartMessage) {
    LONG result = 0;
    EXPECT_EQ(m_message->ClearAllAttachments(&result), S_OK);
    // A message that was never made multipart gives -1, while the call itself still succeeds.
    EXPECT_EQ(result, -1);
}

}  // namespace
