// corvelin register and unregister, in a private registry.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "corvelin/corvelin.h"
#include "tests/support/PrivateRegistry.h"
#include "tests/tools/corvelin/CorvelinProgram.h"

namespace corvelin::test {
namespace {

using ::testing::HasSubstr;

// Runs the register and unregister commands and judges them by their text and by whether ProgIDs
// can be resolved afterwards. Registered makes that lookup in the test's own process, so it sees
// what the separate program wrote to the registry both share. Each test has its own
// CPrivateRegistry, which starts without the component; the failure test relies on this when it
// finds Corvelin.Message still unknown at its end.
bool Registered(const char16_t* progId) {
    CLSID clsid{};
    return SUCCEEDED(CLSIDFromProgID(progId, &clsid));
}

class RegisterCommandTest : public ::testing::Test {
protected:
    CPrivateRegistry m_registry;
};

// Without LIBRARY the program registers the component beside it (the build tree's lib/), and
// the objects can then be created by ProgID; unregister takes that back.
TEST_F(RegisterCommandTest, RegistersTheComponentBesideTheProgram) {
    // The program prints a normalised path, so the expected one is normalised too: "a/b/../c.so"
    // would become "a/c.so". This works on the text alone and follows no links.
    const std::string module =
        std::filesystem::path(CORVELIN_MODULE_PATH).lexically_normal().string();
    const SProgramRun registered = CCorvelinProgram::Run({"register"});
    EXPECT_EQ(registered.exitCode, 0) << registered.err;
    EXPECT_EQ(registered.out, "registered " + module + "\n");
    EXPECT_EQ(registered.err, "");
    for (const char16_t* progId : {u"Corvelin.Message", u"Corvelin.SMTP"}) {
        EXPECT_TRUE(Registered(progId));
    }

    const SProgramRun unregistered = CCorvelinProgram::Run({"unregister"});
    EXPECT_EQ(unregistered.exitCode, 0) << unregistered.err;
    EXPECT_EQ(unregistered.out, "unregistered " + module + "\n");
    EXPECT_FALSE(Registered(u"Corvelin.Message"));

    // The objects are gone for the program too, which says how to bring them back.
    const SProgramRun send = CCorvelinProgram::Run(
        {"send", "--save", m_registry.Dir() + "/m.eml", "--from", "a@x.test", "--to", "b@x.test"});
    EXPECT_EQ(send.exitCode, 1);
    // The match stops at the parenthesis, leaving the system's error detail out of the check.
    EXPECT_THAT(send.err, HasSubstr("corvelin send: cannot create Corvelin.Message ("));
    EXPECT_THAT(send.err, HasSubstr("Run \"corvelin register\""));
}

TEST_F(RegisterCommandTest, FailuresSayWhy) {
    const std::string missing = m_registry.Dir() + "/missing.so";
    // A library that can be loaded but lacks both entry points, so the runs get past loading and
    // fail at the lookup.
    const std::string noEntry = NO_ENTRY_SERVER_PATH;
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        std::string error;
    };
    // Status 1 means that the library could not be used, 2 that the words were wrong. The texts
    // are fragments because the loader's own explanation follows "cannot load ...: ".
    const std::vector<Case> cases = {
        {{"register", missing}, 1, "corvelin register: cannot load " + missing + ": "},
        {{"register", noEntry}, 1, noEntry + " is no component: it has no DllRegisterServer\n"},
        {{"unregister", noEntry}, 1, "it has no DllUnregisterServer\n"},
        {{"register", "a.so", "b.so"}, 2, "corvelin register: give at most one LIBRARY\n"},
        {{"unregister", "--all"}, 2, "corvelin unregister: unknown option --all\n"},
    };
    for (const Case& c : cases) {
        const SProgramRun run = CCorvelinProgram::Run(c.args);
        EXPECT_EQ(run.exitCode, c.exitCode) << ::testing::PrintToString(c.args);
        EXPECT_EQ(run.out, "");
        EXPECT_THAT(run.err, HasSubstr(c.error)) << ::testing::PrintToString(c.args);
    }
    // None of the failed runs may leave a registration behind.
    EXPECT_FALSE(Registered(u"Corvelin.Message"));
}

}  // namespace
}  // namespace corvelin::test
