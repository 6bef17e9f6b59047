// What registration writes and removes, for the test server alone and beside libcorvelin.so.
#include <gtest/gtest.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "corvelin/corvelin.h"
#include "platform/Registry.h"
#include "tests/component/ServerLibrary.h"
#include "tests/component/fixtures/WidgetInterface.h"

namespace {

using corvelin::registry::KeyExists;
using corvelin::registry::QueryValue;
using corvelin::test::CPrivateRegistry;
using corvelin::test::CServerLibrary;

const std::string WIDGET_KEY = "CLSID\\{081B0747-7DB5-4EF4-9962-676E05BDB43F}";
const std::string WIDGET_LIB_KEY = "TypeLib\\{536A3217-1E55-453C-8DA7-24837B2BE768}";

// The marker keeps a missing value apart from one that is present but empty; both would read as ""
// otherwise.
std::string Value(const std::string& key, const std::string& name = "") {
    std::string data;
    return QueryValue(key, name, &data) ? data : "<absent>";
}

// Registration writes the resolved path of the module, so the expected paths go through realpath
// as well. The result is empty when the path cannot be resolved.
std::string RealPath(const char* path) {
    char resolved[PATH_MAX];
    return realpath(path, resolved) ? resolved : "";
}

TEST(Registration, WritesTheRegistryTableForEachClass) {
    CPrivateRegistry registry;
    CServerLibrary server(WIDGET_SERVER_PATH);
    ASSERT_EQ(server.RegisterServer(), S_OK);
    const std::string path = RealPath(WIDGET_SERVER_PATH);
    // An empty name stands for the key's default value. Widget is checked in full, Gadget by its
    // CurVer entry, and HELPDIR is the module path cut before its last slash.
    const struct {
        std::string key;
        std::string name;
        std::string value;
    } expected[] = {
        {"CorvelinTest.Widget.1", "", "Widget Class"},
        {"CorvelinTest.Widget.1\\CLSID", "", "{081B0747-7DB5-4EF4-9962-676E05BDB43F}"},
        {"CorvelinTest.Widget", "", "Widget Class"},
        {"CorvelinTest.Widget\\CLSID", "", "{081B0747-7DB5-4EF4-9962-676E05BDB43F}"},
        {"CorvelinTest.Widget\\CurVer", "", "CorvelinTest.Widget.1"},
        {WIDGET_KEY, "", "Widget Class"},
        {WIDGET_KEY + "\\ProgID", "", "CorvelinTest.Widget.1"},
        {WIDGET_KEY + "\\VersionIndependentProgID", "", "CorvelinTest.Widget"},
        {WIDGET_KEY + "\\InprocServer32", "", path},
        {WIDGET_KEY + "\\InprocServer32", "ThreadingModel", "Apartment"},
        {WIDGET_KEY + "\\TypeLib", "", "{536A3217-1E55-453C-8DA7-24837B2BE768}"},
        {"CorvelinTest.Gadget\\CurVer", "", "CorvelinTest.Gadget.1"},
        {WIDGET_LIB_KEY + "\\1.0", "", "Widget Test Library"},
        {WIDGET_LIB_KEY + "\\1.0\\0\\linux64", "", path},
        {WIDGET_LIB_KEY + "\\1.0\\HELPDIR", "", path.substr(0, path.rfind('/'))},
        {WIDGET_LIB_KEY + "\\1.0\\FLAGS", "", "0"},
    };
    for (const auto& e : expected) {
        EXPECT_EQ(Value(e.key, e.name), e.value) << e.key << " " << e.name;
    }
    EXPECT_TRUE(KeyExists(WIDGET_KEY + "\\Programmable"));
    EXPECT_EQ(Value(WIDGET_KEY + "\\Programmable"), "<absent>");  // a key without a value
}

TEST(Registration, ReRegistrationReplacesTheClassKeyButWritesOverProgIds) {
    CPrivateRegistry registry;
    // All three values are planted before the server registers. The two under the class key must
    // vanish, which shows that the key is rebuilt and not merely written to; the one under the
    // ProgID must survive.
    ASSERT_EQ(corvelin::registry::SetValue(WIDGET_KEY + "\\Stale", "", "old"), S_OK);
    ASSERT_EQ(corvelin::registry::SetValue(WIDGET_KEY + "\\InprocServer32", "Extra", "x"), S_OK);
    ASSERT_EQ(corvelin::registry::SetValue("CorvelinTest.Widget", "Note", "kept"), S_OK);
    CServerLibrary server(WIDGET_SERVER_PATH);
    ASSERT_EQ(server.RegisterServer(), S_OK);
    EXPECT_FALSE(KeyExists(WIDGET_KEY + "\\Stale"));
    EXPECT_EQ(Value(WIDGET_KEY + "\\InprocServer32", "Extra"), "<absent>");
    EXPECT_EQ(Value("CorvelinTest.Widget", "Note"), "kept");
}

TEST(Registration, UnregistrationRemovesEveryKeyButLeavesClsidItself) {
    CPrivateRegistry registry;
    // A foreign class sits beside the server's own, so that removing too much under CLSID would
    // show.
    ASSERT_EQ(corvelin::registry::SetValue("CLSID\\{00000000-0000-0000-0000-000000000001}", "",
                                           "someone else"),
              S_OK);
    CServerLibrary server(WIDGET_SERVER_PATH);
    ASSERT_EQ(server.RegisterServer(), S_OK);
    ASSERT_EQ(server.UnregisterServer(), S_OK);
    for (const std::string& key :
         {std::string("CorvelinTest.Widget.1"), std::string("CorvelinTest.Widget"), WIDGET_KEY,
          std::string("CorvelinTest.Gadget"), std::string("CorvelinTest.Gadget.1"),
          std::string("CLSID\\{65710669-0F3E-44A4-98DE-7D54104FC016}"), WIDGET_LIB_KEY}) {
        EXPECT_FALSE(KeyExists(key)) << key;
    }
    EXPECT_TRUE(KeyExists("CLSID"));
    EXPECT_TRUE(KeyExists("CLSID\\{00000000-0000-0000-0000-000000000001}"));
    EXPECT_EQ(server.UnregisterServer(), S_OK);  // again, with nothing left
}

TEST(Registration, BothProgIdFormsCreateTheSameClass) {
    CPrivateRegistry registry;
    {
        // This object is gone before the lookups below, so they depend on what registration left
        // in the registry and not on the server held here.
        CServerLibrary server(WIDGET_SERVER_PATH);
        ASSERT_EQ(server.RegisterServer(), S_OK);
    }
    for (const char16_t* progId : {u"CorvelinTest.Widget", u"CorvelinTest.Widget.1"}) {
        CLSID clsid{};
        ASSERT_EQ(CLSIDFromProgID(progId, &clsid), S_OK);
        EXPECT_EQ(clsid, CLSID_Widget);
        IWidget* widget = nullptr;
        ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IWidget,
                                   reinterpret_cast<void**>(&widget)),
                  S_OK);
        // Widget answers ISupportErrorInfo and Gadget does not, so this query also tells that the
        // right class was created.
        ISupportErrorInfo* support = nullptr;
        EXPECT_EQ(widget->QueryInterface(IID_ISupportErrorInfo, reinterpret_cast<void**>(&support)),
                  S_OK);
        support->Release();
        widget->Release();
    }
    // With the objects released, libraries that COM loaded for them may be unloaded before the
    // private registry goes away.
    CoFreeUnusedLibraries();
}

// Two processes register different servers into one registry file, several times each.
TEST(Registration, TwoProcessesSharingARegistryLoseNothing) {
    // Set up before the forks, so both children start from the same registry setting.
    CPrivateRegistry registry;
    const char* paths[] = {WIDGET_SERVER_PATH, CORVELIN_MODULE_PATH};
    pid_t children[2] = {};
    for (int i = 0; i < 2; ++i) {
        children[i] = fork();
        ASSERT_GE(children[i], 0);
        if (children[i] == 0) {
            // Both modules export the same entry point name. RTLD_LOCAL keeps their symbols apart,
            // and dlsym asks the one handle.
            void* handle = dlopen(paths[i], RTLD_NOW | RTLD_LOCAL);
            auto reg = handle ? reinterpret_cast<HRESULT (*)()>(dlsym(handle, "DllRegisterServer"))
                              : nullptr;
            int failures = reg ? 0 : 1;
            // Five rounds make the writes of the two processes likely to overlap. The exit status
            // is the number of failed rounds, 0 to 5, or 1 when the module or its entry point
            // could not be loaded.
            for (int round = 0; reg && round < 5; ++round) {
                failures += FAILED(reg()) ? 1 : 0;
            }
            // _exit ends the child without running destructors or exit handlers, so the copied
            // registry object and test framework do no cleanup that belongs to the parent.
            _exit(failures);
        }
    }
    // One deadline covers both children together, not 60 seconds for each.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (pid_t child : children) {
        // waitpid leaves status alone while the child is running. After a timeout it is still -1,
        // which WIFEXITED does not take for a normal exit, so the assertion below fails; a child
        // ended by a signal fails it too.
        int status = -1;
        while (waitpid(child, &status, WNOHANG) == 0 &&
               std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ASSERT_TRUE(WIFEXITED(status)) << "child did not finish in time";
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }
    // Each server's own entry must be there at the end. A process that wrote back a stale copy of
    // the file would have wiped out the other's.
    EXPECT_EQ(Value(WIDGET_KEY + "\\InprocServer32"), RealPath(WIDGET_SERVER_PATH));
    EXPECT_EQ(Value("TypeLib\\{6B84E3EA-F28E-4F91-BF14-86A5970A8640}\\1.0\\0\\linux64"),
              RealPath(CORVELIN_MODULE_PATH));
}

}  // namespace
