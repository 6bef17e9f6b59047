// OAUTHBEARER (RFC 7628): one message, a GS2 header naming the user, then key-value pairs
// separated by ^A (0x01): the host and port the client connected to, and the bearer token
// (§3.1). A server that refuses the token sends its error as a challenge, which the client
// answers with a lone ^A (§3.2.3) so that the server can end the exchange with its failure.
#pragma once

#include "sasl/SaslToken.h"

class CSaslOAuthBearer : public CSaslToken {
public:
    explicit CSaslOAuthBearer(const SSaslCredentials& credentials) : CSaslToken(credentials) {}
    const char* Name() const override { return "OAUTHBEARER"; }

protected:
    // "n,a=<user>,^Ahost=<host>^Aport=<port>^Aauth=Bearer <token>^A^A"; the user (escaped as
    // a SASL name), host and port each left out when not known.
    bool Initial(std::string& response) override;
    std::string_view ErrorAnswer() const override { return "\x01"; }
};
