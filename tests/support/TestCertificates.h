// The private certificate authority and server certificates of the TLS tests, made by
// tests/support/make_certificates.sh with the openssl command in a folder of the test's own.
//
// Files: ca.pem (the authority to trust), and for each server certificate NAME.pem with its
// key NAME.key: "good" (localhost, 127.0.0.1, ::1), "wrong-name" (wrong-name.invalid),
// "untrusted" (issued by another authority), "expired" (valid only on 1 January 2020).
#pragma once

#include <string>

namespace corvelin::test {

class CTestCertificates {
public:
    // Makes the files in directory (which must exist). Made() tells whether that worked.
    explicit CTestCertificates(std::string directory);

    bool Made() const { return m_made; }
    std::string CAFile() const { return m_directory + "/ca.pem"; }
    std::string Certificate(const std::string& name) const {
        return m_directory + "/" + name + ".pem";
    }
    std::string Key(const std::string& name) const { return m_directory + "/" + name + ".key"; }

private:
    std::string m_directory;
    bool m_made = false;
};

}  // namespace corvelin::test
