/*
 * Creates a uniquely named directory on construction and deletes its whole tree on destruction.
 */
#include "tests/support/TempDirectory.h"

#include <stdlib.h>

#include <cctype>
#include <filesystem>
#include <stdexcept>

namespace corvelin::test {

CTempDirectory::CTempDirectory(std::string_view tag) {
    std::string safe;
    for (char c : tag) {
        // The cast matters because isalnum is undefined for negative char values.
        safe += std::isalnum(static_cast<unsigned char>(c)) != 0 ? c : '_';
    }
    std::string pattern =
        std::filesystem::temp_directory_path().string() + "/corvelin-" + safe + "-XXXXXX";
    // mkdtemp replaces the X characters in place, so pattern then holds the real path.
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot make a temporary directory from " + pattern);
    }
    m_path = pattern;
}

CTempDirectory::~CTempDirectory() {
    // The error_code overload reports file system errors without throwing from the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}

std::string CTempDirectory::PathOf(std::string_view name) const {
    return m_path + "/" + std::string(name);
}

}  // namespace corvelin::test
