#include "sasl/SaslOAuthBearer.h"

#include <string>

bool CSaslOAuthBearer::Initial(std::string& response) {
    if (!CheckCredentials() || !CheckNoZeroByte(m_credentials.host, "host name")) {
        return false;
    }
    const std::string port = m_credentials.port > 0 ? std::to_string(m_credentials.port) : "";
    response.reserve(40 + 3 * m_credentials.user.size() + m_credentials.host.size() + port.size() +
                     m_credentials.token.size());
    response += "n,";
    if (!m_credentials.user.empty()) {
        response += "a=";
        AppendSaslName(response, m_credentials.user);
    }
    response += ",\x01";
    if (!m_credentials.host.empty()) {
        response += "host=";
        response += m_credentials.host;
        response += '\x01';
    }
    if (!port.empty()) {
        response += "port=" + port + '\x01';
    }
    response += "auth=Bearer ";
    response += m_credentials.token;
    response += "\x01\x01";
    return true;
}
