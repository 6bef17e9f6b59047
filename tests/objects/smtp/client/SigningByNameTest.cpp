// DKIM signing as a script drives it: the registered component's Message and SMTP created by
// ProgID, the IMessageSigning members found by name, and every signed output (GetRaw,
// SaveToFile, a delivery to Debian's aiosmtpd) verified by python3-dkim.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <string>
#include <vector>

#include "corvelin/corvelin.h"
#include "tests/support/ComponentRegistration.h"
#include "tests/support/DispatchClient.h"
#include "tests/support/DkimKeys.h"
#include "tests/support/ErrorRecord.h"
#include "tests/support/Maildir.h"
#include "tests/support/PrivateRegistry.h"
#include "tests/support/ServerProcess.h"
#include "tests/support/TestText.h"

namespace {

using corvelin::test::CallByName;
using corvelin::test::CDkimKeys;
using corvelin::test::CFlagVariant;
using corvelin::test::CMaildir;
using corvelin::test::CPrivateRegistry;
using corvelin::test::CServerProcess;
using corvelin::test::CVariant;
using corvelin::test::PutByName;
using corvelin::test::ReadFile;
using corvelin::test::RegisterComponent;
using corvelin::test::TextByName;

// A method with one text argument; the description of a reported failure goes to failure.
HRESULT CallWithText(IDispatch* object, const char* name, const std::string& text,
                     std::string* failure = nullptr) {
    CVariant argument(text);
    // The variant is passed by address, so it has to live until the call returns. The null is the
    // result slot: a value the method returns is not asked for.
    return CallByName(object, name, DISPATCH_METHOD, {&argument}, nullptr, failure);
}

// Each test gets a fresh private registry, key set, mail server and pair of objects. Tests change
// the one message by name, sign it and compare what its outputs and the server's mail folder hold.
class SigningByNameTest : public ::testing::Test {
protected:
    // A failed ASSERT here skips the test body, but TearDown still runs, so it has to cope with
    // objects that were never created.
    void SetUp() override {
        ASSERT_TRUE(RegisterComponent());
        ASSERT_TRUE(m_keys.Made());
        ASSERT_TRUE(m_server.Start("smtp_server.py", {m_directory + "/mail"})) << m_server.Error();
        m_smtp = corvelin::test::CreateByProgID(u"Corvelin.SMTP");
        m_message = corvelin::test::CreateByProgID(u"Corvelin.Message");
        ASSERT_TRUE(m_smtp != nullptr && m_message != nullptr);
        PutByName(m_smtp, "ServerAddr", "127.0.0.1");
        // The port is asked of the running server, so Start has to come before this line.
        PutByName(m_smtp, "ServerPort", m_server.Port());
        PutByName(m_smtp, "TimeoutMS", 10000);
        PutByName(m_message, "CharSet", "utf-8");
        // The bytes C3 A4 are "ä" in UTF-8, matching the CharSet set just before; the escape ends
        // at "m" because that is no hex digit. The address puts the From domain at
        // mail.example.test, one level below the example.test that Sign uses.
        PutByName(m_message, "Sender", "S\xC3\xA4m <sam@mail.example.test>");
        PutByName(m_message, "Recipients", "ann@example.test");
        PutByName(m_message, "RecipientsBCC", "dave@example.test");
        PutByName(m_message, "Subject", "Signed by name");
        // SMTP doubles a period that starts a line and the receiver removes it again. Were either
        // half missed, the delivered body would differ from the signed one and fail verification.
        PutByName(m_message, "Text", "Hello,\r\n.a line with a period\r\n");
        PutByName(m_message, "TextHTML", "<p>Hello</p>");
    }
    void TearDown() override {
        for (IDispatch* object : {m_message, m_smtp}) {
            if (object != nullptr) {
                object->Release();
            }
        }
        // The objects are released first, since a library that still has live objects cannot be
        // unloaded.
        CoFreeUnusedLibraries();
        m_server.Stop();
    }
    // The key's name serves as the selector too: "rsa" gives selector rsa and the file
    // m_keys.Key("rsa"). A second call overwrites the first one's settings, so a test can switch
    // keys on the same message.
    void Sign(const std::string& key) {
        EXPECT_EQ(PutByName(m_message, "DKIMDomain", "example.test"), S_OK);
        EXPECT_EQ(PutByName(m_message, "DKIMSelector", key), S_OK);
        EXPECT_EQ(PutByName(m_message, "DKIMKeyFile", m_keys.Key(key)), S_OK);
        CFlagVariant on(true);
        EXPECT_EQ(CallByName(m_message, "DKIMSign", DISPATCH_PROPERTYPUT, {&on}, nullptr), S_OK);
    }
    HRESULT Send(std::string* failure) {
        CVariant argument(m_message);
        return CallByName(m_smtp, "Send", DISPATCH_METHOD, {&argument}, nullptr, failure);
    }

    // Members are initialised in the order of declaration: m_directory reads m_registry, and
    // m_keys reads m_directory. Reordering them would use a member before it is built.
    CPrivateRegistry m_registry;
    const std::string m_directory = m_registry.Dir();
    CDkimKeys m_keys{m_directory};
    CServerProcess m_server;
    IDispatch* m_smtp = nullptr;
    IDispatch* m_message = nullptr;
};

// GetRaw, SaveToFile (whose file keeps its BCC line first) and what the server stores all
// verify, with either algorithm; the server stores exactly the signed GetRaw text.
TEST_F(SigningByNameTest, GetRawSaveToFileAndDeliveryVerify) {
    std::vector<std::string> files;
    for (const std::string key : {"rsa", "ed25519"}) {
        Sign(key);
        // This text is the yardstick for the size, the saved file and the delivery below. Those
        // comparisons hold only if repeated outputs of an unchanged message give the same bytes,
        // signature included.
        const std::string raw = TextByName(m_message, "GetRaw", DISPATCH_METHOD);
        EXPECT_THAT(raw, ::testing::StartsWith("DKIM-Signature: v=1; a="));
        EXPECT_EQ(corvelin::test::NumberByName(m_message, "GetSize", DISPATCH_METHOD),
                  static_cast<LONG>(raw.size()));
        files.push_back(m_directory + "/" + key + "-raw.eml");
        // The stream is a temporary, closed at the end of this statement, so the file is complete
        // before Verify reads it. Binary mode writes the CRLFs unchanged, as the signature covers
        // them.
        std::ofstream(files.back(), std::ios::binary) << raw;
        files.push_back(m_directory + "/" + key + "-saved.eml");
        EXPECT_EQ(CallWithText(m_message, "SaveToFile", files.back()), S_OK);
        // The BCC line can precede the signature without breaking it because the default
        // DKIMHeaders list does not name that header.
        EXPECT_EQ(ReadFile(files.back()), "BCC: dave@example.test\r\n" + raw);
        std::string failure;
        ASSERT_EQ(Send(&failure), S_OK) << failure;
        const auto delivered = CMaildir::Read(m_directory + "/mail");
        // Calling back() on an empty list would be undefined, so the test stops here if nothing
        // arrived. In the second pass the first delivery is still in the folder, and the newest
        // has to come last.
        ASSERT_FALSE(delivered.empty());
        EXPECT_EQ(delivered.back().message, CMaildir::AsDelivered(raw));
        files.push_back(m_directory + "/" + key + "-delivered.eml");
        std::ofstream(files.back(), std::ios::binary) << delivered.back().message;
    }
    const std::vector<std::string> results = m_keys.Verify(files);
    // Two keys with three files each make six results. Each() also accepts an empty list, so the
    // count has to be checked separately.
    EXPECT_EQ(results.size(), files.size());
    EXPECT_THAT(results, ::testing::Each(std::string("pass")));
}

// Defaults, what the settings refuse (keeping their values), and that none of them changes
// the message: a loaded message reads back as it came, signing on or off.
TEST_F(SigningByNameTest, SettingsDefaultsRefusalsAndTheLoadedText) {
    EXPECT_EQ(TextByName(m_message, "DKIMHeaders", DISPATCH_PROPERTYGET),
              "From:To:Cc:Subject:Date:Message-ID:MIME-Version:Content-Type");
    EXPECT_EQ(TextByName(m_message, "DKIMCanonicalization", DISPATCH_PROPERTYGET),
              "relaxed/relaxed");
    EXPECT_EQ(TextByName(m_message, "DKIMDomain", DISPATCH_PROPERTYGET), "");
    CVariant sign;
    ASSERT_EQ(CallByName(m_message, "DKIMSign", DISPATCH_PROPERTYGET, {}, &sign), S_OK);
    EXPECT_EQ(sign.vt, VT_BOOL);
    EXPECT_EQ(sign.boolVal, VARIANT_FALSE);

    // Through the vtable a refusal is E_INVALIDARG; by name the dispatcher reports it as an
    // exception.
    IMessageSigning* signing = nullptr;
    ASSERT_EQ(m_message->QueryInterface(IID_IMessageSigning, reinterpret_cast<void**>(&signing)),
              S_OK);
    // The setter is called through the interface pointer, bypassing the dispatcher, so its own
    // HRESULT comes back. The caller allocated the BSTR and frees it after the call, refused or
    // not.
    const auto put = [&](HRESULT (IMessageSigning::*setter)(BSTR), const std::string& text) {
        BSTR value = corvelin::ToBstr(text);
        const HRESULT hr = (signing->*setter)(value);
        SysFreeString(value);
        return hr;
    };
    // Mixed case is accepted and reads back below as "simple/simple"; the two refusals in between
    // must leave that value alone.
    EXPECT_EQ(put(&IMessageSigning::put_DKIMCanonicalization, "Simple/Simple"), S_OK);
    EXPECT_EQ(put(&IMessageSigning::put_DKIMCanonicalization, "relaxed/simple"), E_INVALIDARG);
    EXPECT_EQ(PutByName(m_message, "DKIMCanonicalization", "nofws"), DISP_E_EXCEPTION);
    EXPECT_EQ(TextByName(m_message, "DKIMCanonicalization", DISPATCH_PROPERTYGET), "simple/simple");
    EXPECT_EQ(put(&IMessageSigning::put_DKIMHeaders, "From:Sub ject"), E_INVALIDARG);
    // This list omits From, which DKIM requires to be signed, yet the message composed at the end
    // still has to verify.
    EXPECT_EQ(put(&IMessageSigning::put_DKIMHeaders, "To:Subject"), S_OK);
    EXPECT_EQ(TextByName(m_message, "DKIMHeaders", DISPATCH_PROPERTYGET), "To:Subject");
    signing->Release();

    // The two spaces after "Body" would be lost if the text were normalised on the way, so they
    // show that it comes back byte for byte.
    const std::string loaded =
        "From: sam@mail.example.test\r\nSubject: as it came\r\n\r\nBody  \r\n";
    EXPECT_EQ(CallWithText(m_message, "PutRaw", loaded), S_OK);
    Sign("rsa");
    EXPECT_EQ(TextByName(m_message, "GetRaw", DISPATCH_METHOD), loaded);
    // Changing a property ends the verbatim return of the loaded text: GetRaw now composes the
    // message and signs it with the simple/simple setting kept from above.
    PutByName(m_message, "Subject", "changed");
    const std::string composed = TextByName(m_message, "GetRaw", DISPATCH_METHOD);
    EXPECT_THAT(composed,
                ::testing::StartsWith("DKIM-Signature: v=1; a=rsa-sha256; c=simple/simple;"));
    EXPECT_THAT(m_keys.VerifyTexts({composed}), ::testing::ElementsAre("pass"));
}

// A message that cannot be signed fails every output with the reason, and nothing of it is
// written or sent: no file, no delivery.
TEST_F(SigningByNameTest, UnsignableMessageIsNeitherWrittenNorSent) {
    // The settings accept the EC key, as Sign expects S_OK throughout; the failure appears only
    // when an output is asked for.
    Sign("ec");
    const std::string reason = "DKIM signing failed: the key in \"" + m_keys.Key("ec") +
                               "\" is of type EC; DKIM signs with RSA or Ed25519 keys";
    CVariant result;
    std::string failure;
    EXPECT_EQ(CallByName(m_message, "GetRaw", DISPATCH_METHOD, {}, &result, &failure),
              DISP_E_EXCEPTION);
    EXPECT_EQ(failure, "Corvelin.Message: Error in GetRaw: " + reason);
    // The same string receives each failure in turn. The expected text names the method, so a
    // description left over from the previous call would not match.
    EXPECT_EQ(CallByName(m_message, "GetSize", DISPATCH_METHOD, {}, &result, &failure),
              DISP_E_EXCEPTION);
    EXPECT_EQ(failure, "Corvelin.Message: Error in GetSize: " + reason);
    const std::string file = m_directory + "/unsigned.eml";
    EXPECT_EQ(CallWithText(m_message, "SaveToFile", file, &failure), DISP_E_EXCEPTION);
    EXPECT_EQ(failure, "Corvelin.Message: Error in SaveToFile: " + reason);
    struct stat info {};
    // A nonzero stat means that not even an empty file was left behind.
    EXPECT_NE(stat(file.c_str(), &info), 0);
    EXPECT_EQ(Send(&failure), DISP_E_EXCEPTION);
    EXPECT_EQ(failure, "SendMessage failed.\nCSMTPConnection::ComposeSigned, " + reason);
    EXPECT_TRUE(CMaildir::Read(m_directory + "/mail").empty());
    // The domain must be the sender's or a parent of it.
    Sign("rsa");
    // The usable RSA key is back, which leaves the domain as the sole reason to fail. The
    // example.test set by Sign is a parent of mail.example.test; other.test is not.
    PutByName(m_message, "DKIMDomain", "other.test");
    EXPECT_EQ(Send(&failure), DISP_E_EXCEPTION);
    EXPECT_EQ(failure,
              "SendMessage failed.\nCSMTPConnection::ComposeSigned, DKIM signing failed: "
              "DKIMDomain \"other.test\" is neither the From domain \"mail.example.test\" nor a "
              "parent of it");
    EXPECT_TRUE(CMaildir::Read(m_directory + "/mail").empty());
}

}  // namespace
