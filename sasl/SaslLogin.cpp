#include "sasl/SaslLogin.h"

bool CSaslLogin::Step(std::string_view /*challenge*/, int number, std::string& response) {
    if (number == 0) {
        if (!CheckNoZeroByte(m_credentials.user, "user name")) {
            return false;
        }
        response.assign(m_credentials.user);
        return true;
    }
    if (number == 1) {
        if (!CheckNoZeroByte(m_credentials.password, "password")) {
            return false;
        }
        response.reserve(m_credentials.password.size());
        response.assign(m_credentials.password);
        m_passwordSent = true;
        return true;
    }
    return Fail("the server prompted again after the password");
}
