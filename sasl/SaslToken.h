// What the two token mechanisms (XOAUTH2, OAUTHBEARER) share: the check of the access token and
// of the user name they carry, and the answer to the server's error challenge.
#pragma once

#include <string_view>

#include "sasl/SaslMechanism.h"

class CSaslToken : public CSaslMechanism {
public:
    bool ClientFirst() const override { return true; }

protected:
    explicit CSaslToken(const SSaslCredentials& credentials) : m_credentials(credentials) {}

    // A token is required, and neither it nor the user name may hold a control character: the
    // fields are separated by ^A (0x01), and a bearer token is printable (RFC 6750 §2.1).
    bool CheckCredentials();
    // A challenge after the first message is the server's error (a JSON text, RFC 7628 §3.2.2):
    // it is kept (ServerError) and answered with errorAnswer, after which the server ends the
    // exchange with its failure; a second challenge is refused.
    bool Step(std::string_view challenge, int number, std::string& response) override;
    virtual std::string_view ErrorAnswer() const = 0;

    SSaslCredentials m_credentials;
};
