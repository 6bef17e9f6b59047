/*
 * Drives the Message object through its COM interface and checks the outcome from two sides: what
 * the getters return, and what the model behind the handle holds. Most tests put values, then
 * compare getters, header text or a saved file with the expected strings. Two states run through
 * the tests: with m_rawText empty the message is composed from the model, and with it filled that
 * text is returned as it stands until a changing member drops it. Order therefore matters wherever
 * a test fills m_rawText by hand, because a later put would empty it again.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "encoding/MailDate.h"
#include "message/MessageHandles.h"
#include "tests/message/ModelFixture.h"
#include "tests/objects/message/MessageObject.h"
#include "tests/support/ErrorRecord.h"

namespace {

class MessageTest : public ModelTest {
protected:
    // GoogleTest builds a new fixture object for each test, so this message starts with its
    // defaults every time and no test sees the puts of another.
    CMessageHandle m_message;
};

TEST_F(MessageTest, NewMessageDefaults) {
    // The getters share one signature, so the braced list deduces a single member pointer type and
    // one loop covers them.
    for (auto getter : {&IMessage::get_Sender, &IMessage::get_Recipients, &IMessage::get_Subject,
                        &IMessage::get_Text, &IMessage::get_TextHTML, &IMessage::get_ReplyTo,
                        &IMessage::get_RecipientsCC, &IMessage::get_RecipientsBCC}) {
        EXPECT_EQ(m_message.Get(getter), "");
    }
    EXPECT_EQ(m_message.Get(&IMessage::get_CharSet), "iso-8859-1");
    _MessagePriorityLevel priority = Normal;
    // Starts at a value other than the expected 0, so the check below passes only if the getter
    // really writes its result.
    LONG confirm = 7;
    EXPECT_EQ(m_message->get_PriorityLevel(&priority), S_OK);
    EXPECT_EQ(m_message->get_RequestReadConfirm(&confirm), S_OK);
    EXPECT_EQ(priority, 0);
    EXPECT_EQ(confirm, 0);
    // The message took its date when the fixture was built, a little before this clock reading,
    // hence the two seconds of slack.
    const std::int64_t now = std::time(nullptr);
    EXPECT_LE(std::abs(m_message.Object().m_date - now), 2);
    DATE date = 0;
    EXPECT_EQ(m_message->get_Date(&date), S_OK);
    // Exact on purpose: going from whole seconds to a fractional day count and back must not lose
    // or gain a second.
    EXPECT_EQ(DateToTime(date), m_message.Object().m_date);
    EXPECT_NE(m_message.Get(&IMessage::GetHeader).find("X-Mailer: Corvelin\r\n"),
              std::string::npos);
}

// On a UTF-8 thread the texts are UTF-8, and a new message says so; a charset set by the caller
// still wins.
TEST_F(MessageTest, UTF8ThreadDefaultsToUTF8) {
    // The code page has to be set before the handle is created, because the default charset is
    // taken at that point. It goes back to 1252 before the checks, which shows that the message
    // keeps its charset rather than asking the thread again.
    ASSERT_EQ(corvelin::SetThreadCodePage(CP_UTF8), TRUE);
    CMessageHandle message;
    corvelin::SetThreadCodePage(1252);
    EXPECT_EQ(message.Get(&IMessage::get_CharSet), "utf-8");
    message.Put(&IMessage::put_Text, "caf\xC3\xA9");
    EXPECT_NE(message.Get(&IMessage::GetHeader).find("\tcharset=utf-8\r\n"), std::string::npos);
    message.Put(&IMessage::put_CharSet, "iso-8859-2");
    EXPECT_EQ(message.Get(&IMessage::get_CharSet), "iso-8859-2");
}

TEST_F(MessageTest, SenderForms) {
    // Each pair is the text put and the text read back. With an angle bracket the name and address
    // are separated, trimmed and written again with exactly one pair of quotes, even around an
    // empty name; without one the text comes back untouched, spaces included.
    const std::pair<const char*, const char*> cases[] = {
        {"John Smith <jsmith>", "\"John Smith\" <jsmith>"},
        {"<jsmith>", "\"\" <jsmith>"},
        {" jsmith ", " jsmith "},
        {" \"Quoted\"  < q@x > ", "\"Quoted\" <q@x>"},
        {"", ""},
    };
    for (const auto& [given, shown] : cases) {
        ASSERT_EQ(m_message.Put(&IMessage::put_Sender, given), S_OK);
        EXPECT_EQ(m_message.Get(&IMessage::get_Sender), shown) << given;
    }
    m_message.Put(&IMessage::put_Sender, "John Smith <jsmith>");
    EXPECT_EQ(m_message.Object().m_sender.m_address, "jsmith");
}

TEST_F(MessageTest, RecipientListsOfEveryKind) {
    // Both comma and semicolon separate recipients on the way in, while a comma inside quotes
    // belongs to the name. The getter joins with a bare semicolon, so "ann; Bob <bob>" loses its
    // space.
    const std::pair<const char*, const char*> cases[] = {
        {"ann; Bob <bob>", "ann;Bob <bob>"},
        {"Bob <bob", ""},  // does not parse: the list stays empty
        {"\"Lee, A\" <a>, b", "\"Lee, A\" <a>;b"},
        {"", ""},
    };
    const std::pair<HRESULT (IMessage::*)(BSTR), HRESULT (IMessage::*)(BSTR*)> kinds[] = {
        {&IMessage::put_Recipients, &IMessage::get_Recipients},
        {&IMessage::put_RecipientsCC, &IMessage::get_RecipientsCC},
        {&IMessage::put_RecipientsBCC, &IMessage::get_RecipientsBCC},
    };
    for (const auto& [put, get] : kinds) {
        // Gives the first row something to replace. Later rows replace the row before them: the
        // unparsable "Bob <bob" follows a list of two, so its empty result shows that the old
        // entries are gone although the put returns S_OK.
        m_message.Put(put, "old");
        for (const auto& [given, shown] : cases) {
            ASSERT_EQ(m_message.Put(put, given), S_OK);
            EXPECT_EQ(m_message.Get(get), shown) << given;
        }
    }
}

TEST_F(MessageTest, ReadConfirmationLines) {
    // Returns a copy of the custom headers as they are at the time of the call, so each check has
    // to call it again.
    auto lines = [&] { return m_message.Object().m_customHeaders; };
    const std::string line = "Disposition-Notification-To: desk";
    // The request alone adds no line while there is no reply address; the line appears once
    // put_ReplyTo supplies one.
    EXPECT_EQ(m_message->put_RequestReadConfirm(1), S_OK);
    EXPECT_TRUE(lines().empty());
    m_message.Put(&IMessage::put_ReplyTo, "desk");
    EXPECT_EQ(lines(), std::vector<std::string>{line});
    // Asking again with an address present appends a second, identical line, as existing ones are
    // not looked for.
    m_message->put_RequestReadConfirm(1);
    EXPECT_EQ(lines(), (std::vector<std::string>{line, line}));
    // Switching the request off leaves the lines already added in place. It only stops new ones,
    // which is why the next put_ReplyTo still leaves two.
    m_message->put_RequestReadConfirm(0);
    EXPECT_EQ(lines().size(), 2u);
    m_message.Put(&IMessage::put_ReplyTo, "Desk <desk>");
    EXPECT_EQ(m_message.Get(&IMessage::get_ReplyTo), "Desk <desk>");
    EXPECT_EQ(lines().size(), 2u);
    // The address goes into a custom line; a line break in it is folded there too.
    m_message->put_RequestReadConfirm(1);
    m_message.Put(&IMessage::put_ReplyTo, "d\r\nBcc: x");
    EXPECT_EQ(lines().back(), "Disposition-Notification-To: d\r\n Bcc: x");
    // Searches the whole header, so the text after the break must not begin a field of its own in
    // the Reply-To line either.
    EXPECT_EQ(m_message.Get(&IMessage::GetHeader).find("\r\nBcc:"), std::string::npos);
}

TEST_F(MessageTest, PriorityLines) {
    auto priority = [&] {
        _MessagePriorityLevel value = Normal;
        EXPECT_EQ(m_message->get_PriorityLevel(&value), S_OK);
        return static_cast<int>(value);
    };
    // The second put replaces the line of the first: one "X-Priority: 5" remains, not two lines.
    m_message->put_PriorityLevel(High);
    m_message->put_PriorityLevel(Lowest);
    EXPECT_EQ(m_message.Object().m_customHeaders, std::vector<std::string>{"X-Priority: 5"});
    EXPECT_EQ(priority(), 5);
    const std::pair<const char*, int> lines[] = {
        {"X-Priority: 1", 1},    {"X-Priority: 2 (High)", 2}, {"X-Priority:  -3", -3},
        {"X-Priority: none", 0}, {"X-Priority:9", 0},  // no space after the colon: not counted
    };
    // The rows build on each other, since they all add to the same message. The last one expects
    // the 0 that the "none" row already gave, so a 9 would show that the line had been counted.
    for (const auto& [line, expected] : lines) {
        m_message.Put(&IMessage::AddCustomHeader, line);
        EXPECT_EQ(priority(), expected) << line;
    }
    // Values are not limited to the named levels: 42 is written to the header line and read back
    // unchanged.
    m_message->put_PriorityLevel(static_cast<_MessagePriorityLevel>(42));
    EXPECT_EQ(priority(), 42);
    EXPECT_EQ(m_message.Object().m_customHeaders.back(), "X-Priority: 42");
}

TEST_F(MessageTest, TextAndHtmlProperties) {
    // A bare line feed becomes CRLF, while leading dots stay single or double just as they were
    // given.
    m_message.Put(&IMessage::put_Text, ".one\n..two");
    EXPECT_EQ(m_message.Get(&IMessage::get_Text), ".one\r\n..two");
    m_message.Put(&IMessage::put_TextHTML, "<p>1</p>");
    m_message.Put(&IMessage::put_TextHTML, "<p>2</p>");
    EXPECT_EQ(m_message.Get(&IMessage::get_TextHTML), "<p>2</p>");
    EXPECT_EQ(m_message.Get(&IMessage::get_Text), ".one\r\n..two");
    // One plain and one HTML child: the second put_TextHTML changed the existing part, otherwise
    // there would be three.
    EXPECT_EQ(m_message.Object().m_body.GetChildCount(), 2);

    CMessageHandle htmlOnly;
    htmlOnly.Put(&IMessage::put_TextHTML, "<p/>");
    // Without a text/plain child the top-level text (the preamble) reads back.
    EXPECT_EQ(htmlOnly.Get(&IMessage::get_Text), "This is a multi-part message in MIME format");
    htmlOnly.Put(&IMessage::put_CharSet, "utf-8");
    EXPECT_EQ(htmlOnly.Get(&IMessage::get_CharSet), "utf-8");
}

// The composed state renders the model every time; the loaded state returns the raw text.
TEST_F(MessageTest, RawHeaderAndSizeInBothStates) {
    CMessage& object = m_message.Object();
    object.m_date = FIXED_DATE;
    m_message.Put(&IMessage::put_Subject, "S");
    const std::string composed = object.ComposeText();
    EXPECT_EQ(m_message.Get(&IMessage::GetRaw), composed);
    EXPECT_EQ(m_message.Get(&IMessage::GetHeader), object.BuildHeader());
    EXPECT_EQ(m_message.Get(&IMessage::GetOriginalHeader), object.BuildHeader());
    LONG size = 0;
    EXPECT_EQ(m_message->GetSize(&size), S_OK);
    EXPECT_EQ(size, static_cast<LONG>(composed.size()));

    // Each pair is a raw text and its expected header. The header stops at the first blank line,
    // without the CRLF that ends its last field, and later blank lines belong to the body. With no
    // blank line the whole text counts as header, final CRLF included.
    const std::pair<std::string, std::string> loaded[] = {
        {"Subject: x\r\nFrom: y\r\n\r\nbody\r\n\r\nmore", "Subject: x\r\nFrom: y"},
        {"Subject: no blank line\r\n", "Subject: no blank line\r\n"},
    };
    for (const auto& [raw, header] : loaded) {
        // Filling this field directly is enough to enter the loaded state; the model underneath is
        // left alone.
        object.m_rawText = raw;
        EXPECT_EQ(m_message.Get(&IMessage::GetRaw), raw);
        EXPECT_EQ(m_message.Get(&IMessage::GetHeader), header);
        EXPECT_EQ(m_message.Get(&IMessage::GetOriginalHeader), header);
        EXPECT_EQ(m_message->GetSize(&size), S_OK);
        EXPECT_EQ(size, static_cast<LONG>(raw.size()));
    }
    // Putting the same subject drops the raw text, so the model shows through again and renders
    // exactly what it did at the start.
    m_message.Put(&IMessage::put_Subject, "S");
    EXPECT_EQ(m_message.Get(&IMessage::GetRaw), composed);
}

// GetRaw, GetSize and SaveToFile all write or count the one composition: a text of escapes only
// (three times its size once encoded), a file larger than the file's write buffer, and a file
// that vanished (its body left out of all three).
TEST_F(MessageTest, LargePartsComposeAlikeInEveryMember) {
    CMessage& object = m_message.Object();
    m_message.Put(&IMessage::put_Text, std::string(300000, '\xE9'));
    std::string bytes(1000000, '\0');
    // The i / 251 term shifts the pattern so that it does not repeat every 256 bytes: byte 0 is 0,
    // but byte 256 is 1792 + 1, which is 1 modulo 256. A block written twice or out of place would
    // therefore differ.
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<char>(i * 7 + i / 251);
    }
    ASSERT_EQ(object.AddAttachments(WriteFile("big.bin", bytes)), 1);
    const std::string gone = WriteFile("gone.bin", "data");
    ASSERT_EQ(object.AddAttachments(gone), 1);
    // Removed only after it was attached, since attaching needs the file, and before the first
    // composition, so that each member meets the same missing file.
    std::filesystem::remove(gone);
    const std::string composed = object.ComposeText();
    // The encoded text is about 900,000 bytes and the binary file 1,000,000 before encoding, so
    // passing this bound means that both are included in encoded form.
    ASSERT_GT(composed.size(), 2000000u);
    EXPECT_TRUE(m_message.Get(&IMessage::GetRaw) == composed);  // not printed when it fails
    LONG size = 0;
    EXPECT_EQ(m_message->GetSize(&size), S_OK);
    EXPECT_EQ(size, static_cast<LONG>(composed.size()));
    const std::string path = m_dir + "/saved.eml";
    ASSERT_EQ(m_message.Put(&IMessage::SaveToFile, path), S_OK);
    std::ifstream in(path, std::ios::binary);
    std::stringstream saved;
    saved << in.rdbuf();
    EXPECT_TRUE(saved.str() == composed);
}

// Every member that changes the message drops the raw text first; the others keep it.
TEST_F(MessageTest, ChangingMembersLeaveTheLoadedState) {
    const std::string file = WriteFile("a.txt", "a");
    // Return values are ignored because only the state matters here: the raw text has to go even
    // when the argument is null or there is no attachment to clear.
    const std::pair<const char*, std::function<void(IMessage*)>> members[] = {
        {"Sender", [](IMessage* m) { m->put_Sender(nullptr); }},
        {"Recipients", [](IMessage* m) { m->put_Recipients(nullptr); }},
        {"Text", [](IMessage* m) { m->put_Text(nullptr); }},
        {"Subject", [](IMessage* m) { m->put_Subject(nullptr); }},
        {"ReplyTo", [](IMessage* m) { m->put_ReplyTo(nullptr); }},
        {"TextHTML", [](IMessage* m) { m->put_TextHTML(nullptr); }},
        {"RequestReadConfirm", [](IMessage* m) { m->put_RequestReadConfirm(0); }},
        {"RecipientsCC", [](IMessage* m) { m->put_RecipientsCC(nullptr); }},
        {"RecipientsBCC", [](IMessage* m) { m->put_RecipientsBCC(nullptr); }},
        {"PriorityLevel", [](IMessage* m) { m->put_PriorityLevel(Normal); }},
        {"Date", [](IMessage* m) { m->put_Date(40000.5); }},
        {"CharSet", [](IMessage* m) { m->put_CharSet(nullptr); }},
        {"AddCustomHeader", [](IMessage* m) { m->AddCustomHeader(nullptr); }},
        {"AddAttachment", [](IMessage* m) { m->AddAttachment(nullptr); }},
        {"ClearAttachment",
         [](IMessage* m) {
             LONG r;
             m->ClearAttachment(0, &r);
         }},
        {"ClearAllAttachments",
         [](IMessage* m) {
             LONG r;
             m->ClearAllAttachments(&r);
         }},
    };
    for (const auto& [name, change] : members) {
        // Filled again for every member; otherwise the first one would leave it empty and the rest
        // would pass without doing anything.
        m_message.Object().m_rawText = "Subject: raw\r\n\r\nbody";
        change(m_message.Api());
        EXPECT_TRUE(m_message.Object().m_rawText.empty()) << name;
    }
    m_message.Object().m_rawText = "Subject: raw\r\n\r\nbody";
    LONG number = 0;
    BSTR text = nullptr;
    m_message->GetAttachmentCount(&number);
    m_message->SaveAttachment(0, nullptr);
    m_message->GetSize(&number);
    m_message->GetHeader(&text);
    // The string returned by the getter belongs to the caller, who has to free it.
    SysFreeString(text);
    EXPECT_EQ(m_message.Object().m_rawText, "Subject: raw\r\n\r\nbody");
}

TEST_F(MessageTest, SaveToFileWritesBlindCopiesFirst) {
    m_message.Put(&IMessage::put_RecipientsBCC, "ann;Bob <bob>");
    m_message.Put(&IMessage::put_Recipients, "to");
    const std::string path = m_dir + "/saved.eml";
    ASSERT_EQ(m_message.Put(&IMessage::SaveToFile, path), S_OK);
    std::ifstream in(path, std::ios::binary);
    std::stringstream saved;
    saved << in.rdbuf();
    // The file is the GetRaw text with one line in front, its addresses joined by commas. GetRaw
    // itself leaves the blind copies out, as the next check confirms.
    EXPECT_EQ(saved.str(), "BCC: ann,Bob <bob>\r\n" + m_message.Get(&IMessage::GetRaw));
    EXPECT_EQ(m_message.Get(&IMessage::GetRaw).find("ann"), std::string::npos);

    // The list must be emptied before the raw text is set, because this put would drop it. The
    // second save is shorter than the first, so the comparison also shows that nothing of the old
    // file remains.
    m_message.Put(&IMessage::put_RecipientsBCC, "");
    m_message.Object().m_rawText = "raw";
    m_message.Put(&IMessage::SaveToFile, path);
    std::ifstream again(path, std::ios::binary);
    std::stringstream plain;
    plain << again.rdbuf();
    EXPECT_EQ(plain.str(), "raw");
}

// Thousands of blind copies make a BCC line too long for one line: it folds between addresses,
// and loading the file brings every address back.
TEST_F(MessageTest, LongBlindCopyLineFolds) {
    std::string list;
    // Comes to 42,890 characters with the separators, far beyond what a single header line may
    // hold.
    for (int i = 0; i < 2000; ++i) {
        list += "user" + std::to_string(i) + "@example.test;";
    }
    m_message.Put(&IMessage::put_RecipientsBCC, list);
    const std::string path = m_dir + "/many.eml";
    ASSERT_EQ(m_message.Put(&IMessage::SaveToFile, path), S_OK);
    std::ifstream in(path, std::ios::binary);
    std::stringstream saved;
    saved << in.rdbuf();
    const std::string text = saved.str();
    const std::size_t header = text.find("\r\n\r\n");
    // Walks from one CRLF to the next; end - start leaves the CRLF out, as the 998 character limit
    // of RFC 5322 does.
    for (std::size_t start = 0, end; (end = text.find("\r\n", start)) < header; start = end + 2) {
        EXPECT_LE(end - start, 998u);
    }
    const std::string before = m_message.Get(&IMessage::get_RecipientsBCC);
    // Clears the list so that the addresses compared below can only have come from the file.
    m_message.Put(&IMessage::put_RecipientsBCC, "");
    ASSERT_EQ(m_message.Put(&IMessage::LoadFromFile, path), S_OK);
    EXPECT_EQ(m_message.Get(&IMessage::get_RecipientsBCC), before);
}

// A file that cannot be written fails the member with a description naming it and the reason;
// whatever stood at that name stays as it was.
TEST_F(MessageTest, SaveToFileFailuresAreReported) {
    const std::string folder = m_dir + "/folder";
    std::filesystem::create_directory(folder);
    const std::string fifo = m_dir + "/fifo";
    // Opening a FIFO for writing waits until a reader appears, and there is none here, so the save
    // must refuse it without such an open. The symbolic link checks that the target's type is what
    // counts.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::filesystem::create_symlink(fifo, m_dir + "/stdout");
    const std::pair<std::string, std::string> cases[] = {
        {m_dir + "/missing/x.eml", "the folder does not exist (error 3)"},
        {folder, "access is denied (error 5)"},
        {m_dir + "/stdout", "it is not a regular file (error 222)"},
        {m_dir + "/x.eml" + std::string(1, '\0') + ".txt", "the name is not valid (error 123)"},
    };
    for (const auto& [path, reason] : cases) {
        EXPECT_EQ(m_message.Put(&IMessage::SaveToFile, path), DISP_E_EXCEPTION) << path;
        std::string shown = path;
        // The description shows a zero byte as the two characters \0, so the expected path gets
        // the same replacement.
        if (const std::size_t zero = shown.find('\0'); zero != std::string::npos) {
            shown.replace(zero, 1, "\\0");
        }
        EXPECT_EQ(corvelin::test::TakeErrorRecord().description,
                  "Corvelin.Message: Error in SaveToFile while writing message file \"" + shown +
                      "\": " + reason + ".");
    }
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    EXPECT_TRUE(std::filesystem::is_fifo(fifo));
    EXPECT_TRUE(std::filesystem::is_symlink(m_dir + "/stdout"));
    // Had the name been cut at its zero byte, the save would have created this file.
    EXPECT_FALSE(std::filesystem::exists(m_dir + "/x.eml"));
}

TEST_F(MessageTest, DateRoundTripsInTheLocalZone) {
    // The August date falls in daylight saving time for the second and third zones and the January
    // date in standard time, so both offsets are used.
    for (const char* zone : {"UTC0", "CET-1CEST,M3.5.0,M10.5.0/3", "EST5EDT,M3.2.0,M11.1.0"}) {
        CScopedTimeZone tz(zone);
        // 2003-08-05 14:03:07 and 2010-01-15 08:00:00 local time.
        for (const DATE date : {37838.5855, 40193.3333333333}) {
            ASSERT_EQ(m_message->put_Date(date), S_OK);
            DATE back = 0;
            ASSERT_EQ(m_message->get_Date(&back), S_OK);
            // A DATE counts days, so 1.0 / 86400 is one second. The fraction .5855 is 50,587.2
            // seconds, and the 0.2 may be lost in whole seconds.
            EXPECT_NEAR(back, date, 1.0 / 86400) << zone;
        }
    }
    // POSIX zone strings count offsets west of Greenwich as positive, so -5:30 here is +0530 in
    // the header.
    CScopedTimeZone tz("IST-5:30");
    m_message->put_Date(37838.5855);  // 05 Aug 2003 14:03:07 local
    EXPECT_NE(m_message.Get(&IMessage::GetHeader).find("Date: Tue, 05 Aug 2003 14:03:07 +0530\r\n"),
              std::string::npos);
}

TEST_F(MessageTest, GetRefNamesThisModel) {
    LONG handle = 0;
    ASSERT_EQ(m_message->GetRef(&handle), S_OK);
    // The handle resolves to the base class pointer, so the object is cast to that type before the
    // addresses are compared.
    EXPECT_EQ(ResolveMessageHandle(handle), static_cast<CMailMessage*>(&m_message.Object()));
    CMessageHandle other;
    LONG otherHandle = 0;
    other->GetRef(&otherHandle);
    EXPECT_NE(otherHandle, handle);
}

TEST_F(MessageTest, AnswersItsInterfacesOnly) {
    void* object = nullptr;
    for (const IID& iid : {IID_IUnknown, IID_IDispatch, IID_IMessage}) {
        ASSERT_EQ(m_message->QueryInterface(iid, &object), S_OK);
        // A successful QueryInterface adds a reference, which is given back at once to keep the
        // count balanced.
        static_cast<IUnknown*>(object)->Release();
    }
    EXPECT_EQ(m_message->QueryInterface(IID_ISupportErrorInfo, &object), E_NOINTERFACE);
    EXPECT_EQ(m_message->GetRaw(nullptr), E_POINTER);
}

}  // namespace
