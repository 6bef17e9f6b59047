// A fresh directory under the system's temporary folder for one test, removed with everything in
// it when the object goes.
#pragma once

#include <string>
#include <string_view>

namespace corvelin::test {

class CTempDirectory {
public:
    // Makes "corvelin-<tag>-XXXXXX"; characters of tag other than letters and digits become "_".
    // Throws std::runtime_error when the directory cannot be made.
    explicit CTempDirectory(std::string_view tag = "test");
    ~CTempDirectory();
    CTempDirectory(const CTempDirectory&) = delete;
    CTempDirectory& operator=(const CTempDirectory&) = delete;

    const std::string& Path() const { return m_path; }
    // Path() + "/" + name.
    std::string PathOf(std::string_view name) const;

private:
    std::string m_path;
};

}  // namespace corvelin::test
