// The Message object as a script uses it: created by ProgID from the registered component and
// driven by member name through IDispatch.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "corvelin/corvelin.h"
#include "platform/Bstr.h"
#include "platform/CodePage.h"
#include "platform/ErrorInfo.h"
#include "platform/ObjectRuntime.h"
#include "platform/Variant.h"
#include "tests/support/DispatchClient.h"
#include "tests/support/ErrorRecord.h"
#include "tests/support/PrivateRegistry.h"

namespace {

using corvelin::test::CallByName;
using corvelin::test::CFlagVariant;
using corvelin::test::CreateByProgID;
using corvelin::test::CVariant;
using corvelin::test::PutByName;

// Loads the component module from its file, registers it, and lets each test drive one Message
// object by member name, the way a script would. Call turns argument values into pointers for
// CallByName and frees them, Get builds on it to return a result as text, and Put sets a text
// property. Each test creates m_object itself after SetUp has registered the module, because
// creation looks the ProgID up. TearDown releases that object before it checks that the module has
// left the process, so a test must give up every other reference it takes.
class MessageDispatchTest : public testing::Test {
protected:
    void SetUp() override {
        // RTLD_NOW resolves the symbols during the load, so an unresolved one fails here with its
        // dlerror text rather than in the middle of a test.
        m_module = dlopen(CORVELIN_MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(m_module, nullptr) << dlerror();
        auto reg = reinterpret_cast<HRESULT (*)()>(dlsym(m_module, "DllRegisterServer"));
        ASSERT_NE(reg, nullptr);
        ASSERT_EQ(reg(), S_OK);
    }
    void TearDown() override {
        // Still null when a test stopped before or at creation. The release has to come before the
        // unload, since the object's code lives in the module.
        if (m_object != nullptr) {
            m_object->Release();
        }
        // With no object left the module unloads for real, so anything it failed to free shows
        // up as a leak in the sanitizer build.
        dlclose(m_module);
        CoFreeUnusedLibraries();
        // RTLD_NOLOAD loads nothing and returns a handle only if the module is still resident, so
        // null proves that the last reference to it is gone.
        EXPECT_EQ(dlopen(CORVELIN_MODULE_PATH, RTLD_NOW | RTLD_NOLOAD), nullptr);
    }

    // Invokes member by name with the arguments in natural order, then frees them; result may
    // be null.
    HRESULT Call(const char* member, WORD flags, std::vector<VARIANT> args, VARIANT* result) {
        // The pointers refer to elements of args, which must not grow or move until CallByName has
        // returned.
        std::vector<VARIANT*> arguments;
        for (VARIANT& arg : args) {
            arguments.push_back(&arg);
        }
        const HRESULT hr = CallByName(m_object, member, flags, arguments, result);
        // VARIANT has no destructor and copying one copies only its BSTR pointer, so this is the
        // one place where strings made by Text are freed. A caller must not clear or reuse a
        // string argument it has passed in.
        for (VARIANT& arg : args) {
            VariantClear(&arg);
        }
        return hr;
    }
    static VARIANT Text(const std::string& text) {
        VARIANT v;
        VariantInit(&v);
        V_VT(&v) = VT_BSTR;
        V_BSTR(&v) = corvelin::ToBstr(text);
        return v;
    }
    static VARIANT Number(LONG value) {
        VARIANT v;
        VariantInit(&v);
        V_VT(&v) = VT_I4;
        V_I4(&v) = value;
        return v;
    }
    HRESULT Put(const char* property, const std::string& text) {
        return PutByName(m_object, property, text);
    }
    // The member's result as text (strings as they are, numbers in decimal).
    std::string Get(const char* member, std::vector<VARIANT> args = {}) {
        // Both flags are passed, so one helper reads properties and calls methods. Results other
        // than a string or a VT_I4 also come back as "<failed>", even when the call succeeded.
        CVariant result;
        const HRESULT hr =
            Call(member, DISPATCH_METHOD | DISPATCH_PROPERTYGET, std::move(args), &result);
        if (hr == S_OK && result.vt == VT_BSTR) {
            return corvelin::BstrToNarrow(result.bstrVal);
        }
        return hr == S_OK && result.vt == VT_I4 ? std::to_string(result.lVal) : "<failed>";
    }

    corvelin::test::CPrivateRegistry m_registry;
    // Initialized from m_registry, so it must stay declared after it.
    const std::string m_dir = m_registry.Dir();
    void* m_module = nullptr;
    IDispatch* m_object = nullptr;
};

TEST_F(MessageDispatchTest, ScriptComposesAMessageWithAnAttachment) {
    m_object = CreateByProgID(u"Corvelin.Message");
    ASSERT_NE(m_object, nullptr);
    ASSERT_EQ(Put("Sender", "Ann Lee <ann@x>"), S_OK);
    ASSERT_EQ(Put("Recipients", "bob@x; Cy <cy@x>"), S_OK);
    ASSERT_EQ(Put("Subject", "Report"), S_OK);
    ASSERT_EQ(Put("Text", "See the file."), S_OK);
    const std::string file = m_dir + "/report.txt";
    // The temporary stream closes at the end of this statement, so the 7 bytes are on disk before
    // AddAttachment is called.
    std::ofstream(file) << "numbers";
    ASSERT_EQ(Call("AddAttachment", DISPATCH_METHOD, {Text(file)}, nullptr), S_OK);

    // The display name comes back quoted here, while the recipients keep theirs unquoted and lose
    // the space after the semicolon. The lower-case "recipients" below checks that member names
    // match regardless of case.
    EXPECT_EQ(Get("Sender"), "\"Ann Lee\" <ann@x>");
    EXPECT_EQ(Get("recipients"), "bob@x;Cy <cy@x>");
    EXPECT_EQ(Get("GetAttachmentCount"), "1");
    EXPECT_EQ(Get("GetAttachmentName", {Number(0)}), "report.txt");
    EXPECT_EQ(Get("GetAttachmentSize", {Number(0)}), "0");
    // Only index 0 exists. Index 7 still answers 1 and removes nothing, as the attachment found in
    // the raw text below shows.
    EXPECT_EQ(Get("ClearAttachment", {Number(7)}), "1");
    const std::string raw = Get("GetRaw");
    EXPECT_NE(raw.find("Subject: Report\r\n"), std::string::npos);
    // The 7 bytes of "numbers" encode as two full groups of three and one single byte, giving 12
    // characters that end in "==".
    EXPECT_NE(raw.find("filename=\"report.txt\"\r\n\r\nbnVtYmVycw==\r\n"), std::string::npos);
    EXPECT_EQ(Get("GetSize"), std::to_string(raw.size()));
    EXPECT_EQ(Get("ClearAllAttachments"), "1");
    EXPECT_EQ(Get("GetAttachmentCount"), "0");
}

TEST_F(MessageDispatchTest, AttachmentFailureCarriesItsDescription) {
    m_object = CreateByProgID(u"Corvelin.Message.1");
    ASSERT_NE(m_object, nullptr);
    EXPECT_EQ(Call("AddAttachment", DISPATCH_METHOD, {Text(m_dir + "/missing.bin")}, nullptr),
              DISP_E_EXCEPTION);
    const corvelin::test::SErrorRecord record = corvelin::test::TakeErrorRecord();
    ASSERT_TRUE(record.present);
    EXPECT_EQ(record.description, "AddAttachment error");
    // The source is the versioned ProgID, also for an object created as "Corvelin.Message", as the
    // next test shows.
    EXPECT_EQ(record.source, "Corvelin.Message.1");
}

// Reading mail by name: raw text in, properties and attachments out; a file loads the same way,
// and CharsetDecode gives the characters of a received text.
TEST_F(MessageDispatchTest, ScriptReadsMessagesBack) {
    m_object = CreateByProgID(u"Corvelin.Message");
    ASSERT_NE(m_object, nullptr);
    // The literal is split before the final "e" because a hex escape takes every hex digit that
    // follows, and "\x9Fe" would be read as one escape.
    const std::string raw =
        "Subject: =?utf-8?q?Gr=C3=BC=C3=9Fe?=\r\n"
        "From: Ann <ann@x>\r\n"
        "Content-Type: multipart/mixed; boundary=b\r\n"
        "\r\n"
        "--b\r\n"
        "Content-Type: text/plain; charset=utf-8\r\n"
        "\r\n"
        "Gr\xC3\xBC\xC3\x9F"
        "e\r\n"
        "--b\r\n"
        "Content-Type: application/octet-stream; name=n.bin\r\n"
        "Content-Transfer-Encoding: base64\r\n"
        "\r\n"
        "bnVtYmVycw==\r\n"
        "--b--\r\n";
    ASSERT_EQ(Call("PutRaw", DISPATCH_METHOD, {Text(raw)}, nullptr), S_OK);
    EXPECT_EQ(Get("GetRaw"), raw);
    EXPECT_EQ(Get("Subject"),
              "Gr\xC3\xBC\xC3\x9F"
              "e");
    // The raw text has no Reply-To header, so the From address is given instead.
    EXPECT_EQ(Get("ReplyTo"), "Ann <ann@x>");
    // The charset is declared on the inner text part, not in the message's own header.
    EXPECT_EQ(Get("CharSet"), "utf-8");
    EXPECT_EQ(Get("GetAttachmentCount"), "1");
    EXPECT_EQ(Get("GetAttachmentName", {Number(0)}), "n.bin");
    // This is the decoded size: 12 base64 characters with two pads give 7 bytes.
    EXPECT_EQ(Get("GetAttachmentSize", {Number(0)}), "7");

    CVariant decoded;
    ASSERT_EQ(
        Call("CharsetDecode", DISPATCH_METHOD, {Text(Get("Text")), Text(Get("CharSet"))}, &decoded),
        S_OK);
    ASSERT_EQ(decoded.vt, VT_BSTR);
    // The 7 UTF-8 bytes of the text become 5 UTF-16 units. SysStringLen supplies the length, so an
    // embedded null would not cut the comparison short.
    EXPECT_EQ(std::u16string(decoded.bstrVal, SysStringLen(decoded.bstrVal)), u"Gr\u00FC\u00DFe");

    const std::string file = m_dir + "/saved.eml";
    ASSERT_EQ(Call("SaveToFile", DISPATCH_METHOD, {Text(file)}, nullptr), S_OK);
    // Changing the subject after the save makes the next GetRaw check meaningful: the original
    // text can return only if loading replaces the whole message.
    ASSERT_EQ(Put("Subject", "changed"), S_OK);
    ASSERT_EQ(Call("LoadFromFile", DISPATCH_METHOD, {Text(file)}, nullptr), S_OK);
    EXPECT_EQ(Get("GetRaw"), raw);
    EXPECT_EQ(Get("GetAttachmentSize", {Number(0)}), "7");

    EXPECT_EQ(Call("LoadFromFile", DISPATCH_METHOD, {Text(m_dir + "/missing.eml")}, nullptr),
              DISP_E_EXCEPTION);
    const corvelin::test::SErrorRecord record = corvelin::test::TakeErrorRecord();
    ASSERT_TRUE(record.present);
    EXPECT_EQ(record.description,
              "Corvelin.Message: Error in LoadFromFile while opening message file.");
    EXPECT_EQ(record.source, "Corvelin.Message.1");
    // A failed load leaves the message loaded before it untouched.
    EXPECT_EQ(Get("GetRaw"), raw);
}

// IMessage2's members are found by name on the Message beside IMessage's, and its vtable is
// answered by QueryInterface.
TEST_F(MessageDispatchTest, ScriptUsesTheSecondInterface) {
    m_object = CreateByProgID(u"Corvelin.Message");
    ASSERT_NE(m_object, nullptr);
    IMessage2* second = nullptr;
    ASSERT_EQ(m_object->QueryInterface(IID_IMessage2, reinterpret_cast<void**>(&second)), S_OK);
    // Released at once, since a reference still held in TearDown would keep the object alive and
    // the module loaded.
    second->Release();
    ASSERT_EQ(Put("Sender", "Ann <ann@example.test>"), S_OK);
    EXPECT_EQ(Get("GetRaw").find("Message-ID"), std::string::npos);
    const CFlagVariant on(true);
    ASSERT_EQ(Call("GenerateMessageID", DISPATCH_PROPERTYPUT, {on}, nullptr), S_OK);
    const std::string raw = Get("GetRaw");
    const std::string id = Get("MessageID");
    // One "<", 36 generated characters, the 13 of "@example.test" and one ">" make 51. The domain
    // is that of Sender, and it starts at offset 37.
    ASSERT_EQ(id.size(), 1 + 36 + 13 + 1) << id;
    EXPECT_EQ(id.substr(37), "@example.test>");
    EXPECT_NE(raw.find("\r\nMessage-ID: " + id + "\r\n"), std::string::npos) << raw;
    EXPECT_NE(Get("GetRaw").find(id), std::string::npos);  // generated once, then kept

    // A given id is trimmed and put in angle brackets, and it replaces the generated one although
    // generation is still on.
    ASSERT_EQ(Put("MessageID", " given@x.test "), S_OK);
    EXPECT_EQ(Get("MessageID"), "<given@x.test>");
    EXPECT_NE(Get("GetRaw").find("\r\nMessage-ID: <given@x.test>\r\n"), std::string::npos);

    const std::string file = m_dir + "/data;1.bin";
    std::ofstream(file) << "numbers";
    ASSERT_EQ(Call("AddAttachmentAs", DISPATCH_METHOD,
                   {Text(file), Text("Q1 report.pdf"), Text("application/pdf")}, nullptr),
              S_OK);
    // An empty name falls back to the file's own, with its semicolon intact. An empty type follows
    // the attachment's name rather than the file's, so "scan.png" gives image/png although the
    // file ends in .bin.
    ASSERT_EQ(Call("AddAttachmentAs", DISPATCH_METHOD, {Text(file), Text(""), Text("")}, nullptr),
              S_OK);
    ASSERT_EQ(
        Call("AddAttachmentAs", DISPATCH_METHOD, {Text(file), Text("scan.png"), Text("")}, nullptr),
        S_OK);
    EXPECT_EQ(Get("GetAttachmentName", {Number(0)}), "Q1 report.pdf");
    EXPECT_EQ(Get("GetAttachmentContentType", {Number(0)}), "application/pdf");
    EXPECT_EQ(Get("GetAttachmentName", {Number(1)}), "data;1.bin");
    EXPECT_EQ(Get("GetAttachmentContentType", {Number(1)}), "application/octet-stream");
    EXPECT_EQ(Get("GetAttachmentContentType", {Number(2)}), "image/png");
    EXPECT_NE(Get("GetRaw").find("Content-Type: application/pdf; charset=iso-8859-1; "
                                 "name=\"Q1 report.pdf\"\r\n"),
              std::string::npos);
    EXPECT_EQ(Call("AddAttachmentAs", DISPATCH_METHOD,
                   {Text(m_dir + "/missing.bin"), Text("x"), Text("")}, nullptr),
              DISP_E_EXCEPTION);
    const corvelin::test::SErrorRecord record = corvelin::test::TakeErrorRecord();
    ASSERT_TRUE(record.present);
    EXPECT_EQ(record.description, "AddAttachmentAs error");
    // The failed call added nothing, so the three earlier attachments remain.
    EXPECT_EQ(Get("GetAttachmentCount"), "3");

    // A loaded text's id is read back; a changed message composes without it.
    const CFlagVariant off(false);
    // Switched off so that the last check depends only on whether the loaded id survives a change,
    // not on a newly generated one.
    ASSERT_EQ(Call("GenerateMessageID", DISPATCH_PROPERTYPUT, {off}, nullptr), S_OK);
    ASSERT_EQ(Call("PutRaw", DISPATCH_METHOD,
                   {Text("Message-ID: <loaded@x.test>\r\nSubject: s\r\n\r\nbody")}, nullptr),
              S_OK);
    EXPECT_EQ(Get("MessageID"), "<loaded@x.test>");
    ASSERT_EQ(Put("Subject", "changed"), S_OK);
    EXPECT_EQ(Get("GetRaw").find("Message-ID"), std::string::npos);
}

}  // namespace
