#include "sasl/SaslXOAuth2.h"

bool CSaslXOAuth2::Initial(std::string& response) {
    if (!CheckCredentials()) {
        return false;
    }
    response.reserve(20 + m_credentials.user.size() + m_credentials.token.size());
    response += "user=";
    response += m_credentials.user;
    response +=
        "\x01"
        "auth=Bearer ";
    response += m_credentials.token;
    response += "\x01\x01";
    return true;
}
