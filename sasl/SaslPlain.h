// PLAIN (RFC 4616): one message, the user name and the password, with no authorization identity.
// It shows the password to anyone who reads the connection: offered automatically only over
// TLS or when clear text is allowed (CSaslChoice).
#pragma once

#include "sasl/SaslMechanism.h"

class CSaslPlain : public CSaslMechanism {
public:
    explicit CSaslPlain(const SSaslCredentials& credentials) : m_credentials(credentials) {}
    const char* Name() const override { return "PLAIN"; }
    bool ClientFirst() const override { return true; }

protected:
    // NUL user NUL password (RFC 4616 §2); a zero byte inside either is refused.
    bool Initial(std::string& response) override;
    // PLAIN has one message: a further challenge is answered by giving up.
    bool Step(std::string_view challenge, int number, std::string& response) override;

private:
    SSaslCredentials m_credentials;
};
