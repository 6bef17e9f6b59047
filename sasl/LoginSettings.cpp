#include "sasl/LoginSettings.h"

#include <string.h>

#include "sasl/SaslChoice.h"

CLoginSettings::~CLoginSettings() {
    explicit_bzero(m_accessToken.data(), m_accessToken.capacity());
}

bool CLoginSettings::SetMechanism(std::string_view name) {
    std::string canonical;
    if (!CSaslChoice::Canonical(name, canonical)) {
        return false;
    }
    m_mechanism = std::move(canonical);
    return true;
}

void CLoginSettings::SetAccessToken(std::string_view token) {
    explicit_bzero(m_accessToken.data(), m_accessToken.capacity());
    m_accessToken.clear();
    // Room for the whole token first, so that no partial copy stays in a released buffer.
    m_accessToken.reserve(token.size());
    m_accessToken.assign(token);
}
