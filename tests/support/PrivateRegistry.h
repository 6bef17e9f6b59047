// Points CORVELIN_REGISTRY at a file in a fresh temporary directory for the lifetime of the
// object, so that a test registers and looks up classes without touching the user's registry.
// The variable is unset and the directory removed afterwards.
#pragma once

#include <string>
#include <string_view>

#include "tests/support/TempDirectory.h"

namespace corvelin::test {

class CPrivateRegistry {
public:
    // The registry file is file, relative to the directory; its parent folders are not made, so
    // that a test can watch the first write make them.
    explicit CPrivateRegistry(std::string_view file = "registry");
    ~CPrivateRegistry();
    CPrivateRegistry(const CPrivateRegistry&) = delete;
    CPrivateRegistry& operator=(const CPrivateRegistry&) = delete;

    // The directory, which holds the registry file and is free for the test's other files.
    const std::string& Dir() const { return m_directory.Path(); }
    const std::string& File() const { return m_file; }

private:
    CTempDirectory m_directory{"registry"};
    std::string m_file;
};

}  // namespace corvelin::test
