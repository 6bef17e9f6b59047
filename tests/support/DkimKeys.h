// The DKIM keys of the signing tests, made by tests/support/make_dkim_keys.sh with the openssl
// command in a folder of the test's own, and the verifiers no one here wrote: Debian's
// python3-dkim (tests/support/dkim_verify.py) and opendkim-testmsg.
//
// Keys: "rsa" (2048 bits), "rsa1024", "ed25519" with their public key records; "rsa1023" (one bit
// too few), "ec" (a kind DKIM does not use) and "locked" (encrypted) without.
#pragma once

#include <string>
#include <vector>

namespace corvelin::test {

class CDkimKeys {
public:
    // Makes the files in directory (which must exist). Made() tells whether that worked.
    explicit CDkimKeys(std::string directory);

    bool Made() const { return m_made; }
    std::string Key(const std::string& name) const { return m_directory + "/" + name + ".key"; }

    // One result per message file, in order: "pass", or "fail" with what python3-dkim said.
    // A signature of selector S is checked against the record of key S, whatever its domain.
    std::vector<std::string> Verify(const std::vector<std::string>& files) const;
    // The same for messages given as texts.
    std::vector<std::string> VerifyTexts(const std::vector<std::string>& texts) const;

    // The bh= value (base64) of the signature that opendkim-testmsg makes of text with key "rsa":
    // its own choices are rsa-sha1 and relaxed/simple, so this is the SHA-1 digest of the body
    // in simple canonical form. Empty when it made none (it wants a Date field).
    std::string OpendkimBodyHash(const std::string& text) const;

private:
    std::string m_directory;
    bool m_made = false;
};

}  // namespace corvelin::test
