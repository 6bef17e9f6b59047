// The settings of a SASL login that a protocol client keeps between connections (which
// mechanism, the access token, whether clear text may carry a password) and the outcome of its
// last login. The token is a secret: it is cleared when it is replaced and when the settings go,
// and no accessor of a caller's text returns it.
#pragma once

#include <string>
#include <string_view>

class CLoginSettings {
public:
    CLoginSettings() = default;
    ~CLoginSettings();
    CLoginSettings(const CLoginSettings&) = delete;
    CLoginSettings& operator=(const CLoginSettings&) = delete;

    // "" (the protocol's own login), "AUTO" or one of CSaslChoice::NAMES, any case, kept in
    // upper case; false for any other name, which leaves the setting as it was.
    bool SetMechanism(std::string_view name);
    const std::string& Mechanism() const { return m_mechanism; }
    bool UsesMechanism() const { return !m_mechanism.empty(); }

    // Replaces the token, clearing the old one.
    void SetAccessToken(std::string_view token);
    const std::string& AccessToken() const { return m_accessToken; }

    // Whether PLAIN and LOGIN may be chosen automatically over a connection without TLS.
    bool AllowPlainText() const { return m_allowPlainText; }
    void SetAllowPlainText(bool allow) { m_allowPlainText = allow; }

    // The outcome of the last login: the mechanism of a successful one ("" otherwise), and the
    // server's last reply of the exchange. Reset at each login.
    const std::string& MechanismUsed() const { return m_mechanismUsed; }
    const std::string& LoginResponse() const { return m_loginResponse; }
    void StartLogin() {
        m_mechanismUsed.clear();
        m_loginResponse.clear();
    }
    void SetMechanismUsed(std::string_view name) { m_mechanismUsed.assign(name); }
    void SetLoginResponse(std::string_view reply) { m_loginResponse.assign(reply); }

private:
    std::string m_mechanism;
    std::string m_accessToken;
    bool m_allowPlainText = false;
    std::string m_mechanismUsed;
    std::string m_loginResponse;
};
