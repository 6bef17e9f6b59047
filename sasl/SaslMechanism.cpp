#include "sasl/SaslMechanism.h"

#include <string.h>

bool CSaslMechanism::Respond(std::string_view challenge, std::string& response) {
    explicit_bzero(response.data(), response.capacity());
    response.clear();
    const bool answered = (m_responses == 0 && ClientFirst())
                              ? Initial(response)
                              : Step(challenge, m_responses, response);
    if (!answered) {
        explicit_bzero(response.data(), response.capacity());
        response.clear();
        return false;
    }
    ++m_responses;
    return true;
}

bool CSaslMechanism::Initial(std::string& /*response*/) {
    return Fail("it does not send the first message");
}

bool CSaslMechanism::Fail(std::string reason) {
    m_failure = std::move(reason);
    return false;
}

bool CSaslMechanism::CheckNoZeroByte(std::string_view text, const char* what) {
    if (text.find('\0') != std::string_view::npos) {
        return Fail(std::string("the ") + what + " holds a zero byte");
    }
    return true;
}

void CSaslMechanism::AppendSaslName(std::string& out, std::string_view name) {
    for (char ch : name) {
        if (ch == '=') {
            out += "=3D";
        } else if (ch == ',') {
            out += "=2C";
        } else {
            out += ch;
        }
    }
}
