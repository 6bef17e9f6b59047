#include "sasl/SaslToken.h"

namespace {

bool HasControl(std::string_view text) {
    for (const char c : text) {
        const auto ch = static_cast<unsigned char>(c);
        if (ch < 0x20 || ch == 0x7F) {
            return true;
        }
    }
    return false;
}

}  // namespace

bool CSaslToken::CheckCredentials() {
    if (m_credentials.token.empty()) {
        return Fail("no access token is set");
    }
    if (HasControl(m_credentials.token)) {
        return Fail("the access token holds a control character");
    }
    if (HasControl(m_credentials.user)) {
        return Fail("the user name holds a control character");
    }
    return true;
}

bool CSaslToken::Step(std::string_view challenge, int number, std::string& response) {
    if (number > 1) {
        return Fail("the server sent a second challenge after its error");
    }
    m_serverError.assign(challenge);
    response.assign(ErrorAnswer());
    return true;
}
