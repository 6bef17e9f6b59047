#include "sasl/SaslPlain.h"

bool CSaslPlain::Initial(std::string& response) {
    if (!CheckNoZeroByte(m_credentials.user, "user name") ||
        !CheckNoZeroByte(m_credentials.password, "password")) {
        return false;
    }
    response.reserve(2 + m_credentials.user.size() + m_credentials.password.size());
    response += '\0';
    response += m_credentials.user;
    response += '\0';
    response += m_credentials.password;
    return true;
}

bool CSaslPlain::Step(std::string_view /*challenge*/, int /*number*/, std::string& /*response*/) {
    return Fail("the server sent a challenge after the only message");
}
