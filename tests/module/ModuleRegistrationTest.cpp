// What libcorvelin.so registers and unregisters, and what it exports.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>

#include "corvelin/corvelin.h"
#include "platform/Registry.h"
#include "tests/component/ServerLibrary.h"

namespace {

using corvelin::registry::KeyExists;
using corvelin::registry::QueryValue;
using corvelin::test::CPrivateRegistry;
using corvelin::test::CServerLibrary;

// Turns a failed query into a visible marker, so a missing value can't pass for an empty one and a
// failed comparison prints "<absent>".
std::string Value(const std::string& key, const std::string& name = "") {
    std::string data;
    return QueryValue(key, name, &data) ? data : "<absent>";
}

// libcorvelin.so registers whichever of its classes are built (zero to four) and its library,
// and unregistering takes every key of theirs away again.
TEST(Registration, ComponentModuleRegistersTheClassesItOffers) {
    // Declared before the module, so it is constructed first and destroyed last, and is in place
    // for as long as the module object lives.
    CPrivateRegistry registry;
    CServerLibrary module(CORVELIN_MODULE_PATH);
    ASSERT_EQ(module.RegisterServer(), S_OK);
    EXPECT_EQ(Value("TypeLib\\{6B84E3EA-F28E-4F91-BF14-86A5970A8640}\\1.0"),
              "Corvelin 1.0 Type Library");
    const struct {
        REFCLSID clsid;
        const char* progId;
        const char* description;
    } classes[] = {{CLSID_Message, "Corvelin.Message", "Message Class"},
                   {CLSID_SMTP, "Corvelin.SMTP", "SMTP Class"},
                   {CLSID_POP3, "Corvelin.POP3", "POP3 Class"},
                   {CLSID_IMAP, "Corvelin.IMAP", "IMAP Class"}};
    for (const auto& c : classes) {
        IClassFactory* factory = nullptr;
        // Asks the module itself which classes it offers, so the same test holds for any selection
        // of built classes.
        bool offered = module.GetClassObject(c.clsid, IID_IClassFactory,
                                             reinterpret_cast<void**>(&factory)) == S_OK;
        if (factory) {
            // Given back at once, because CanUnloadNow is expected to answer S_OK at the end.
            factory->Release();
        }
        std::string key = "CLSID\\" + corvelin::GuidToString(c.clsid);
        // Works both ways: an offered class must have its key, and one that isn't offered must
        // have none.
        EXPECT_EQ(KeyExists(key), offered) << c.progId;
        if (offered) {
            EXPECT_EQ(Value(key), c.description);
            EXPECT_EQ(Value(std::string(c.progId) + ".1\\CLSID"), corvelin::GuidToString(c.clsid));
            // The plain name points to the versioned one: Corvelin.SMTP\CurVer holds
            // Corvelin.SMTP.1.
            EXPECT_EQ(Value(std::string(c.progId) + "\\CurVer"), std::string(c.progId) + ".1");
        }
    }
    ASSERT_EQ(module.UnregisterServer(), S_OK);
    EXPECT_FALSE(KeyExists("TypeLib\\{6B84E3EA-F28E-4F91-BF14-86A5970A8640}"));
    // Runs over all four classes, offered or not.
    for (const auto& c : classes) {
        EXPECT_FALSE(KeyExists("CLSID\\" + corvelin::GuidToString(c.clsid))) << c.progId;
        EXPECT_FALSE(KeyExists(c.progId)) << c.progId;
        EXPECT_FALSE(KeyExists(std::string(c.progId) + ".1")) << c.progId;
    }
    EXPECT_EQ(module.CanUnloadNow(), S_OK);
}

TEST(Registration, OnlyTheEntryPointsAreExported) {
    CServerLibrary module(CORVELIN_MODULE_PATH);
    for (const char* name : {"DllGetClassObject", "DllCanUnloadNow", "DllRegisterServer",
                             "DllUnregisterServer", "DllGetResource"}) {
        EXPECT_NE(dlsym(module.Handle(), name), nullptr) << name;
    }
    // corvelin::Module() and ReportError from the static frame stay inside.
    for (const char* name : {"_ZN8corvelin6ModuleEv", "_Z11ReportErrorRK4GUIDPKc"}) {
        EXPECT_EQ(dlsym(module.Handle(), name), nullptr) << name;
    }
}

}  // namespace
