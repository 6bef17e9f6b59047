// LOGIN (draft-murchison-sasl-login): the server prompts twice and the client answers with the
// user name, then the password, each in the clear. The prompts' texts differ between servers
// ("Username:", "User Name", ...), so only their order counts. Offered automatically only over
// TLS or when clear text is allowed (CSaslChoice).
#pragma once

#include "sasl/SaslMechanism.h"

class CSaslLogin : public CSaslMechanism {
public:
    explicit CSaslLogin(const SSaslCredentials& credentials) : m_credentials(credentials) {}
    const char* Name() const override { return "LOGIN"; }
    bool ClientFirst() const override { return false; }
    bool Complete() const override { return m_passwordSent; }

protected:
    // First prompt: the user name; second: the password; a third: give up.
    bool Step(std::string_view challenge, int number, std::string& response) override;

private:
    SSaslCredentials m_credentials;
    bool m_passwordSent = false;
};
