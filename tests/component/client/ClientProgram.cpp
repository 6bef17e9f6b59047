// A client as an application writes it: only the public header and the platform library. It
// registers a server with the registration tool, creates an object by ProgID, drives it by name
// and reads a failure's description and source from the error record.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "corvelin/corvelin.h"
#include "tests/support/ErrorRecord.h"
#include "tests/support/PrivateRegistry.h"

namespace {

class Client : public ::testing::Test {
protected:
    // Gives the tool's exit code, or -1 when it did not exit normally, for example when a signal
    // ended it. The tool is a separate process, so its registration reaches the test only through
    // what it stores outside its own memory.
    static int Tool(const std::string& arguments) {
        std::string command = std::string(REGSVR_PATH) + " " + arguments + " >/dev/null 2>&1";
        int status = std::system(command.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // A failed lookup is recorded but does not stop the test. The cast is needed because
    // GetIDsOfNames takes non-const names.
    DISPID IdOf(IDispatch* object, const char16_t* name) {
        LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
        DISPID id = DISPID_UNKNOWN;
        EXPECT_EQ(object->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id), S_OK);
        return id;
    }
    HRESULT CallWithText(IDispatch* object, const char16_t* member, WORD flags, const char* text,
                         VARIANT* result) {
        VARIANT arg;
        VariantInit(&arg);
        V_VT(&arg) = VT_BSTR;
        V_BSTR(&arg) = corvelin::ToBstr(text);
        // A property put must pass its new value as an argument named DISPID_PROPERTYPUT. So a put
        // sends one argument, one of them named, while a method call sends one argument and no
        // names.
        DISPID named = DISPID_PROPERTYPUT;
        bool put = flags == DISPATCH_PROPERTYPUT;
        DISPPARAMS params{&arg, put ? &named : nullptr, 1, put ? 1u : 0u};
        HRESULT hr = object->Invoke(IdOf(object, member), IID_NULL, LOCALE_USER_DEFAULT, flags,
                                    &params, result, nullptr, nullptr);
        // The caller of Invoke keeps ownership of the arguments, so the BSTR is freed here whether
        // or not the call succeeded.
        VariantClear(&arg);
        return hr;
    }

    // Must stay declared before m_dir, which is initialised from it.
    corvelin::test::CPrivateRegistry m_registry;
    const std::string m_dir = m_registry.Dir();
};

TEST_F(Client, RegistersCreatesByProgIdAndReadsFailures) {
    ASSERT_EQ(Tool(WIDGET_SERVER_PATH), 0);
    CLSID clsid{};
    ASSERT_EQ(CLSIDFromProgID(u"CorvelinTest.Widget", &clsid), S_OK);
    IDispatch* widget = nullptr;
    ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IID_IDispatch,
                               reinterpret_cast<void**>(&widget)),
              S_OK);

    ASSERT_EQ(CallWithText(widget, u"Name", DISPATCH_PROPERTYPUT, "cog", nullptr), S_OK);
    VARIANT result;
    VariantInit(&result);
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    // The name was set as "Name" and is read as "NAME", so lookup has to ignore case. Method and
    // property-get flags are sent together, as clients do that cannot tell which of the two a
    // member is.
    ASSERT_EQ(
        widget->Invoke(IdOf(widget, u"NAME"), IID_NULL, 0, DISPATCH_METHOD | DISPATCH_PROPERTYGET,
                       &none, &result, nullptr, nullptr),
        S_OK);
    EXPECT_EQ(corvelin::BstrToNarrow(V_BSTR(&result)), "cog");
    VariantClear(&result);

    // CallWithText passes no EXCEPINFO, so the details of the failure can be read only from the
    // error record.
    EXPECT_EQ(CallWithText(widget, u"Fail", DISPATCH_METHOD, "Connect failed! ", nullptr),
              DISP_E_EXCEPTION);
    const corvelin::test::SErrorRecord record = corvelin::test::TakeErrorRecord();
    ASSERT_TRUE(record.present);
    // The object was created by the ProgID without a version, yet the source names the versioned
    // one.
    EXPECT_EQ(record.source, "CorvelinTest.Widget.1");
    EXPECT_EQ(record.description, "Connect failed! ");
    widget->Release();
    // Comes after the last Release, since a server with live objects must not be unloaded.
    CoFreeUnusedLibraries();

    ASSERT_EQ(Tool(std::string("-u ") + WIDGET_SERVER_PATH), 0);
    // Unregistering must also remove the ProgID, so the lookup that worked above now fails.
    EXPECT_NE(CLSIDFromProgID(u"CorvelinTest.Widget", &clsid), S_OK);
}

// The same road with the component itself: "Corvelin.Message" created by ProgID and driven by
// name, its failure read from the error record with the registered ProgID as source.
TEST_F(Client, DrivesTheRegisteredComponentByName) {
    ASSERT_EQ(Tool(CORVELIN_MODULE_PATH), 0);
    CLSID clsid{};
    ASSERT_EQ(CLSIDFromProgID(u"Corvelin.Message", &clsid), S_OK);
    IDispatch* message = nullptr;
    ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IID_IDispatch,
                               reinterpret_cast<void**>(&message)),
              S_OK);

    ASSERT_EQ(CallWithText(message, u"subject", DISPATCH_PROPERTYPUT, "Hello", nullptr), S_OK);
    VARIANT result;
    VariantInit(&result);
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    ASSERT_EQ(message->Invoke(IdOf(message, u"GetHeader"), IID_NULL, 0, DISPATCH_METHOD, &none,
                              &result, nullptr, nullptr),
              S_OK);
    // The line break in front proves that Subject starts a line of its own within the header.
    EXPECT_NE(corvelin::BstrToNarrow(V_BSTR(&result)).find("\r\nSubject: Hello\r\n"),
              std::string::npos);
    VariantClear(&result);

    // A name inside the fixture's directory, where this test creates no such file, so that opening
    // the attachment fails.
    const std::string missing = m_dir + "/no-such-file.txt";
    EXPECT_EQ(CallWithText(message, u"AddAttachment", DISPATCH_METHOD, missing.c_str(), nullptr),
              DISP_E_EXCEPTION);
    const corvelin::test::SErrorRecord record = corvelin::test::TakeErrorRecord();
    ASSERT_TRUE(record.present);
    EXPECT_EQ(record.source, "Corvelin.Message.1");
    // The description is a fixed text and does not carry the missing path.
    EXPECT_EQ(record.description, "AddAttachment error");
    message->Release();
    CoFreeUnusedLibraries();

    ASSERT_EQ(Tool(std::string("-u ") + CORVELIN_MODULE_PATH), 0);
    EXPECT_NE(CLSIDFromProgID(u"Corvelin.Message", &clsid), S_OK);
}

}  // namespace
