// CRAM-MD5 (RFC 2195): the server's challenge keyed with the password (HMAC-MD5, RFC 2104); the
// answer is the user name, a space and the digest in lower-case hex. The password does not
// travel, but the server must keep it in the clear.
#pragma once

#include "sasl/SaslMechanism.h"

class CSaslCramMD5 : public CSaslMechanism {
public:
    explicit CSaslCramMD5(const SSaslCredentials& credentials) : m_credentials(credentials) {}
    const char* Name() const override { return "CRAM-MD5"; }
    bool ClientFirst() const override { return false; }

protected:
    // The first challenge is answered whole (zero bytes included: RFC 2195 keys the bytes the
    // server sent); a second one is refused.
    bool Step(std::string_view challenge, int number, std::string& response) override;

private:
    SSaslCredentials m_credentials;
};
