// The fixture of the corvelin program's tests: a private registry with the component registered
// as an installer would (RegisterComponent), and the runs of the program in it.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "tests/support/ComponentRegistration.h"
#include "tests/support/PrivateRegistry.h"
#include "tests/tools/corvelin/CorvelinProgram.h"
#include "tools/corvelin/DispatchObject.h"

namespace corvelin::test {

// Writes bytes to the file at path, as they are.
inline void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// The --server value of a port on 127.0.0.1.
inline std::string At(int port) {
    return "127.0.0.1:" + std::to_string(port);
}

class CCliTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(RegisterComponent()); }

    SProgramRun Run(const std::vector<std::string>& args, SProgramOptions options = {}) {
        if (options.workingDirectory.empty()) {
            options.workingDirectory = m_directory;
        }
        return CCorvelinProgram::Run(args, options);
    }
    std::string PathOf(const std::string& name) const { return m_directory + "/" + name; }
    // Whether the component has the member of the object progId; without it, the run must have
    // been refused as usage (exit status 2) with refusal as the first line of its error text.
    static bool HasOrRefused(const char* progId, const char* member, const SProgramRun& run,
                             const std::string& refusal);
    // Runs each row and checks its exit status, its error text and that it printed nothing.
    void ExpectFailures(const std::vector<struct SFailingRun>& rows,
                        const SProgramOptions& options = {});

    CPrivateRegistry m_registry;
    const std::string m_directory = m_registry.Dir();
};

// One row of a table of runs that fail: the arguments, the exit status, and the whole of
// standard error or (when wholeError is false) a part of it.
struct SFailingRun {
    std::string name;
    std::vector<std::string> args;
    int exitCode = 0;
    std::string error;
    bool wholeError = false;
};

inline void PrintTo(const SFailingRun& row, std::ostream* out) {
    *out << row.name;
}

inline bool CCliTest::HasOrRefused(const char* progId, const char* member, const SProgramRun& run,
                                   const std::string& refusal) {
    if (cli::CDispatchObject::Create(progId).Has(member)) {
        return true;
    }
    EXPECT_EQ(run.exitCode, 2) << member;
    EXPECT_EQ(run.err.substr(0, run.err.find('\n')), refusal) << member;
    return false;
}

inline void CCliTest::ExpectFailures(const std::vector<SFailingRun>& rows,
                                     const SProgramOptions& options) {
    for (const SFailingRun& row : rows) {
        const SProgramRun run = Run(row.args, options);
        EXPECT_EQ(run.exitCode, row.exitCode) << row.name;
        EXPECT_EQ(run.out, "") << row.name;
        if (row.wholeError) {
            EXPECT_EQ(run.err, row.error) << row.name;
        } else {
            EXPECT_EQ(run.err.substr(0, row.error.size()), row.error) << row.name;
        }
    }
}

}  // namespace corvelin::test
