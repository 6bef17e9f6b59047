// Runs the built corvelin-regsvr against the test server library, with a private registry.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "InprocTestServer.h"
#include "platform/CodePage.h"
#include "platform/ObjectRuntime.h"
#include "platform/Registry.h"
#include "tests/support/PrivateRegistry.h"
#include "tests/tools/ProgramRun.h"

namespace reg = corvelin::registry;

namespace {

using corvelin::test::SProgramRun;

// Each test gets a fresh fixture and so a registry of its own. The tool writes to it in a child
// process, and the test then reads the result back through its own registry calls.
class CorvelinRegsvrTest : public ::testing::Test {
protected:
    // TearDown runs before the members are destroyed, so a server library that CoCreateInstance
    // loaded into the test process can be let go while the private registry still exists.
    void TearDown() override { CoFreeUnusedLibraries(); }

    // Runs the tool with `args` (in `cwd` when given); the child inherits the private registry.
    static SProgramRun Run(const std::vector<std::string>& args, const std::string& cwd = "",
                           bool serverFails = false) {
        corvelin::test::SProgramOptions options;
        options.workingDirectory = cwd;
        if (serverFails) {
            // The variable is set in the child alone; the test's own process, which may load the
            // same library, keeps its environment.
            options.environment.emplace_back(TEST_SERVER_FAIL_ENV, "1");
        }
        return corvelin::test::RunProgram(CORVELIN_REGSVR_PATH, args, options);
    }

    corvelin::test::CPrivateRegistry m_registry;
    // Initialised from m_registry, so it has to stay declared after it.
    const std::string m_dir = m_registry.Dir();
};

const std::string SERVER_KEY = "CLSID\\" + corvelin::GuidToString(CLSID_InprocTestObject);

TEST_F(CorvelinRegsvrTest, RegistersAndUnregistersTheServer) {
    const std::string library = INPROC_TEST_SERVER_PATH;
    // A second class beside the server's. It must still be there at the end, which shows that
    // unregistering removes the server's own key and not the whole CLSID branch.
    ASSERT_EQ(reg::SetValue("CLSID\\{00000000-0000-0000-0000-000000000001}", "", "neighbour"),
              S_OK);

    const SProgramRun registered = Run({library});
    EXPECT_EQ(registered.exitCode, 0) << registered.err;
    EXPECT_EQ(registered.out, "registered " + library + "\n");
    EXPECT_EQ(registered.err, "");
    std::string path;
    EXPECT_TRUE(reg::QueryValue(SERVER_KEY + "\\InprocServer32", "", &path));
    EXPECT_EQ(path, library);

    // What was registered is enough to create the object by its ProgID.
    CLSID clsid{};
    ASSERT_EQ(CLSIDFromProgID(corvelin::ToWide(TEST_PROGID_INDEPENDENT).c_str(), &clsid), S_OK);
    ITestObject* object = nullptr;
    ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IID_ITestObject,
                               reinterpret_cast<void**>(&object)),
              S_OK);
    LONG answer = 0;
    EXPECT_EQ(object->GetAnswer(&answer), S_OK);
    EXPECT_EQ(answer, TEST_ANSWER);
    // The last reference goes before the library is unregistered, and TearDown can then unload it.
    object->Release();

    const SProgramRun unregistered = Run({"-u", library});
    EXPECT_EQ(unregistered.exitCode, 0) << unregistered.err;
    EXPECT_EQ(unregistered.out, "unregistered " + library + "\n");
    EXPECT_FALSE(reg::KeyExists(SERVER_KEY));
    EXPECT_FALSE(reg::KeyExists(TEST_PROGID));
    EXPECT_FALSE(reg::KeyExists(TEST_PROGID_INDEPENDENT));
    EXPECT_TRUE(reg::KeyExists("CLSID\\{00000000-0000-0000-0000-000000000001}"));
}

TEST_F(CorvelinRegsvrTest, RelativePathIsLoadedAndRegisteredAbsolute) {
    const std::filesystem::path library = INPROC_TEST_SERVER_PATH;
    // For a library /build/libserver.so this gives "./libserver.so", run with /build as the
    // working directory. The output repeats the argument as typed, while the registry must hold an
    // absolute path, since a later client may run in another directory.
    const std::string relative = "./" + library.filename().string();
    const SProgramRun run = Run({relative}, library.parent_path().string());
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "registered " + relative + "\n");
    std::string path;
    // Ends the test when the value is missing, because front() on an empty string is undefined.
    ASSERT_TRUE(reg::QueryValue(SERVER_KEY + "\\InprocServer32", "", &path));
    EXPECT_EQ(path.front(), '/');
    // Compares the files, not the spelling, so a path such as /build/./libserver.so passes too.
    EXPECT_TRUE(std::filesystem::equivalent(path, library));
}

TEST_F(CorvelinRegsvrTest, FailuresExitNonZeroAndSaySo) {
    const std::string library = INPROC_TEST_SERVER_PATH;
    const std::string noEntry = NO_ENTRY_SERVER_PATH;
    const std::string missing = m_dir + "/missing.so";
    struct Case {
        std::vector<std::string> args;
        bool serverFails;
        int exitCode;
        std::string stderrPart;
    };
    // Status 2 stands for a command line the tool refuses, an empty library name included; status
    // 1 for a library that does not load, lacks the entry point or returns a failure from it.
    const std::vector<Case> cases = {
        {{}, false, 2, "usage: corvelin-regsvr [-u] LIBRARY"},
        {{"-u"}, false, 2, "usage:"},
        {{"-x", library}, false, 2, "usage:"},
        {{"-x"}, false, 2, "usage:"},
        {{library, library}, false, 2, "usage:"},
        {{"-u", library, "extra"}, false, 2, "usage:"},
        {{""}, false, 2, "usage:"},
        {{missing}, false, 1, "cannot load " + missing + ": "},
        {{noEntry}, false, 1, noEntry + " has no DllRegisterServer"},
        {{"-u", noEntry}, false, 1, noEntry + " has no DllUnregisterServer"},
        {{library}, true, 1, "DllRegisterServer of " + library + " failed: 0x80070005"},
        {{"-u", library}, true, 1, "DllUnregisterServer of " + library + " failed: 0x80070005"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        const SProgramRun run = Run(c.args, "", c.serverFails);
        EXPECT_EQ(run.exitCode, c.exitCode);
        EXPECT_EQ(run.out, "");
        EXPECT_NE(run.err.find(c.stderrPart), std::string::npos) << run.err;
    }
    // Checked once after the loop: none of the failing runs may leave the server's key behind.
    EXPECT_FALSE(reg::KeyExists(SERVER_KEY));
}

}  // namespace
