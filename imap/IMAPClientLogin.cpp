// CIMAPClient's Connect and Logout: the greeting, the capabilities, STARTTLS, the login.
#include <utility>

#include "dialogue/FormatText.h"
#include "dialogue/SecretText.h"
#include "encoding/AsciiCase.h"
#include "encoding/Base64Codec.h"
#include "imap/IMAPClient.h"
#include "platform/LastError.h"

bool CIMAPClient::Connect(std::string_view host, int port, std::string_view user,
                          std::string_view password) {
    if (m_connected) {
        Logout();
    }
    m_transport.Close();
    m_lastResponse.clear();
    m_outcome = Outcome::Ok;
    m_capabilities.clear();
    m_mailbox.clear();
    m_exists = m_uidValidity = 0;
    m_uids.clear();
    m_uidsLoaded = m_bye = m_changed = m_connectFailed = false;
    m_server.assign(host);
    m_login.StartLogin();
    std::string failure;
    if (!m_transport.Connect(host, port, m_settings, failure)) {
        const int error = WSAGetLastError();
        Outcome outcome = Outcome::SocketError;
        if (!failure.empty()) {
            failure = FormatText("TLS handshake with the IMAP server %s on port %d failed: %s",
                                 m_server.c_str(), port, failure.c_str());
        } else {
            // No connection stood, so no server said anything: the words are ours.
            m_connectFailed = true;
            outcome = error == WSAETIMEDOUT ? Outcome::TimedOut : Outcome::SocketError;
            failure = FormatText(
                "Could not connect to the IMAP server %s on port %d, GetLastError returns: %d",
                m_server.c_str(), port, error);
        }
        WSASetLastError(error);
        return Fail(outcome, std::move(failure));
    }
    m_connected = true;
    bool preauth = false;
    if (!Greet(preauth) || !LoadCapabilities()) {
        return false;
    }
    if (m_settings.security == STransportSettings::SECURITY_STARTTLS &&
        (!StartTls(m_server, port) || !LoadCapabilities())) {
        return false;
    }
    return preauth || Login(port, user, password);
}

// RFC 3501 §7.1: OK asks for a login, PREAUTH needs none, BYE refuses the connection.
bool CIMAPClient::Greet(bool& preauth) {
    SIMAPResponse::Kind kind = SIMAPResponse::Kind::Untagged;
    std::string tag;
    std::string greeting;
    const bool read = ReadResponse(
        [&](const SIMAPResponse& response) { greeting.assign(response.status); }, kind, tag);
    if (!read) {
        return false;
    }
    preauth = corvelin::EqualsIgnoringCase(greeting, "PREAUTH");
    if (kind != SIMAPResponse::Kind::Untagged ||
        !(preauth || corvelin::EqualsIgnoringCase(greeting, "OK"))) {
        const std::string said = m_lastResponse;
        Logout();
        WSASetLastError(WSAEPROTONOSUPPORT);
        return Fail(m_bye ? Outcome::Closed : Outcome::Malformed, said);
    }
    return true;
}

bool CIMAPClient::LoadCapabilities() {
    if (!m_capabilities.empty()) {
        return true;
    }
    CIMAPCommand command(NextTag(), "CAPABILITY");
    return Run(command);
}

// RFC 3501 §6.2.1: after the handshake the capabilities learnt before it are forgotten.
bool CIMAPClient::StartTls(const std::string& server, int port) {
    if (!HasCapability("STARTTLS")) {
        Logout();
        WSASetLastError(WSAEPROTONOSUPPORT);
        return Fail(Outcome::Refused,
                    FormatText("The IMAP server %s does not offer STARTTLS", server.c_str()));
    }
    CIMAPCommand command(NextTag(), "STARTTLS");
    if (!Run(command)) {
        if (m_outcome == Outcome::Refused) {
            const std::string reply = m_lastResponse;
            Logout();
            WSASetLastError(WSAEPROTONOSUPPORT);
            return Fail(Outcome::Refused, FormatText("The IMAP server %s refused STARTTLS: %s",
                                                     server.c_str(), reply.c_str()));
        }
        return false;
    }
    std::string reason;
    if (!m_transport.StartTls(reason)) {
        const int error = WSAGetLastError();
        m_connected = false;
        WSASetLastError(error);
        return Fail(Outcome::SocketError,
                    FormatText("TLS handshake with the IMAP server %s on port %d failed: %s",
                               server.c_str(), port, reason.c_str()));
    }
    m_capabilities.clear();
    return true;
}

// With a SASL mechanism set, AUTHENTICATE with it; else LOGIN unless the server disables it
// (RFC 3501 §6.2.3, LOGINDISABLED), then AUTHENTICATE PLAIN (RFC 4616). A tagged OK may bring the
// capabilities of the logged-in state (RFC 3501 §7.1 CAPABILITY code); without them they are asked
// for again, since they may change.
bool CIMAPClient::Login(int port, std::string_view user, std::string_view password) {
    bool loggedIn = false;
    if (m_login.UsesMechanism()) {
        loggedIn = LoginWithMechanism(port, user, password);
    } else if (!HasCapability("LOGINDISABLED")) {
        CIMAPCommand command(NextTag(), "LOGIN", HasCapability("LITERAL+"));
        command.String(user).String(password, true);
        const std::vector<std::string> before = std::exchange(m_capabilities, {});
        loggedIn = Run(command);
        if (!loggedIn && m_capabilities.empty()) {
            m_capabilities = before;
        }
    } else if (HasCapability("AUTH=PLAIN")) {
        loggedIn = AuthenticatePlain(user, password);
    } else {
        Logout();
        WSASetLastError(WSAEPROTONOSUPPORT);
        return Fail(Outcome::Refused,
                    FormatText("The IMAP server %s offers no login method this client supports",
                               m_server.c_str()));
    }
    if (!loggedIn) {
        const Outcome outcome = m_outcome;
        const std::string reply = m_lastResponse;
        const int error = WSAGetLastError();
        Logout();
        m_outcome = outcome;
        m_lastResponse = reply;
        WSASetLastError(error);
        return false;
    }
    return LoadCapabilities();
}

// RFC 4616: authzid (empty), NUL, user, NUL, password, in base64: with the command when the
// server takes an initial response (RFC 4959, SASL-IR), else on the line after its continuation
// request (RFC 3501 §6.2.2).
bool CIMAPClient::AuthenticatePlain(std::string_view user, std::string_view password) {
    CSecretText message(user.size() + password.size() + 2);
    message.Append(std::string_view("\0", 1)).Append(user).Append(std::string_view("\0", 1));
    message.Append(password);
    const std::size_t raw = message.Text().size();
    // One line for the whole: a line length a multiple of 4 beyond the encoding's.
    const auto line = static_cast<DWORD>((raw + 2) / 3 * 4 + 4);
    std::string encoded(
        static_cast<std::size_t>(corvelin::CBase64Codec::EncodedLinesSize(raw, line)), '\0');
    corvelin::CBase64Codec::EncodeLinesInto(message.Text().data(), raw, line, encoded.data());
    const bool initial = HasCapability("SASL-IR");
    m_capabilities.clear();
    CIMAPCommand command(NextTag(), "AUTHENTICATE PLAIN");
    if (initial) {
        command.Raw(std::string_view(encoded).substr(0, encoded.size() - 2), true);
    }
    const bool done =
        SendCommand(command, nullptr) &&
        (initial || (AwaitContinuation(command.Tag(), nullptr) &&
                     (m_transport.SendSecret(encoded) ||
                      FailRead(static_cast<int>(CReplyReader::Status::SocketError), "")))) &&
        AwaitTagged(command.Tag(), nullptr);
    corvelin::ClearSecret(encoded);
    return done;
}

bool CIMAPClient::Logout() {
    bool said = false;
    if (m_connected && !m_bye) {
        CIMAPCommand command(NextTag(), "LOGOUT");
        said = Run(command);
    }
    m_transport.Close();
    m_connected = false;
    m_mailbox.clear();
    return said;
}
