// XOAUTH2, the bearer-token login that large mail providers offer beside OAUTHBEARER: one
// message "user=<user>^Aauth=Bearer <token>^A^A". A server that refuses the token first sends
// its error as a challenge, which is answered with an empty response.
#pragma once

#include "sasl/SaslToken.h"

class CSaslXOAuth2 : public CSaslToken {
public:
    explicit CSaslXOAuth2(const SSaslCredentials& credentials) : CSaslToken(credentials) {}
    const char* Name() const override { return "XOAUTH2"; }

protected:
    bool Initial(std::string& response) override;
    std::string_view ErrorAnswer() const override { return {}; }
};
