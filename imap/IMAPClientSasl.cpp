// The SASL login of CIMAPClient: AUTHENTICATE (RFC 3501 §6.2.2) with the mechanism the caller
// named, or the one AUTO chooses, among those the server lists as AUTH= capabilities.
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dialogue/FormatText.h"
#include "dialogue/SecretText.h"
#include "imap/IMAPClient.h"
#include "platform/LastError.h"
#include "sasl/SaslChoice.h"

namespace {

// IMAP sets no limit on a command line; RFC 7162 §4 asks servers to take lines of 8192 octets
// at least, which the tag, the command and an initial response stay well within.
constexpr std::size_t MAX_AUTHENTICATE_ARGUMENT = 8000;
// No mechanism here needs more than three challenges; a server that asks on and on (even after
// a cancel) would hold the client for ever, each request arriving within the time-out.
constexpr int MAX_CHALLENGES = 8;

// The mechanisms of the AUTH= capabilities (RFC 3501 §7.2.1), already in upper case.
std::vector<std::string> SaslOffer(const std::vector<std::string>& capabilities) {
    std::vector<std::string> names;
    for (const std::string& capability : capabilities) {
        if (capability.size() > 5 && capability.compare(0, 5, "AUTH=") == 0) {
            names.push_back(capability.substr(5));
        }
    }
    return names;
}

}  // namespace

std::unique_ptr<CSaslMechanism> CIMAPClient::CreateMechanism(const std::string& name,
                                                             const SSaslCredentials& credentials) {
    return CSaslChoice::Create(name, credentials);
}

// The capabilities are forgotten for the exchange, as for LOGIN, so that those of the tagged
// OK (or of a new CAPABILITY) replace them; a failure keeps the ones known before.
bool CIMAPClient::LoginWithMechanism(int port, std::string_view user, std::string_view password) {
    const std::vector<std::string> offered = SaslOffer(m_capabilities);
    const SSaslCredentials credentials{user, password, m_login.AccessToken(), m_server, port};
    std::string reason;
    const std::string name =
        CSaslChoice::Pick(m_login.Mechanism(), offered, credentials, m_transport.IsSecure(),
                          m_login.AllowPlainText(), reason);
    if (name.empty()) {
        WSASetLastError(WSAEPROTONOSUPPORT);
        return Fail(Outcome::Refused,
                    FormatText("The IMAP server %s %s", m_server.c_str(), reason.c_str()));
    }
    const std::vector<std::string> before = m_capabilities;
    if (!Authenticate(name, credentials)) {
        if (m_capabilities.empty()) {
            m_capabilities = before;
        }
        return false;
    }
    m_login.SetMechanismUsed(name);
    return true;
}

bool CIMAPClient::Authenticate(const std::string& name, const SSaslCredentials& credentials) {
    std::unique_ptr<CSaslMechanism> mechanism = CreateMechanism(name, credentials);
    CSaslExchange exchange(*mechanism);
    // Without SASL-IR the first message waits for the server's empty challenge.
    const bool initial = HasCapability("SASL-IR");
    if (!exchange.Initial(name, initial ? MAX_AUTHENTICATE_ARGUMENT : name.size())) {
        WSASetLastError(WSAEINVAL);
        return Fail(Outcome::BadArgument, FormatText("AUTHENTICATE %s cannot be used: %s",
                                                     name.c_str(), mechanism->Failure().c_str()));
    }
    m_capabilities.clear();
    CIMAPCommand command(NextTag(), "AUTHENTICATE " + name);
    const std::string& line = exchange.Line();
    if (line.size() > name.size()) {
        command.Raw(std::string_view(line).substr(name.size() + 1), true);
    }
    m_transport.SetTimeout(m_settings);
    if (!SendCommand(command, nullptr)) {
        return false;
    }
    return RunExchange(name, command.Tag(), *mechanism, exchange);
}

// Continuation requests carry the challenges; the tagged reply ends the exchange. An answer
// the mechanism cannot give is a "*", which the server answers with BAD (RFC 3501 §6.2.2).
bool CIMAPClient::RunExchange(const std::string& name, const std::string& tag,
                              CSaslMechanism& mechanism, CSaslExchange& exchange) {
    bool cancelled = false;
    for (int challenges = 0;;) {
        SIMAPResponse::Kind kind = SIMAPResponse::Kind::Untagged;
        std::string got;
        if (!ReadResponse(nullptr, kind, got)) {
            const int error = WSAGetLastError();
            const std::string cause = std::move(m_lastResponse);
            m_lastResponse = FormatText("AUTHENTICATE %s ended without a reply", name.c_str());
            if (!cause.empty()) {
                m_lastResponse += " (" + cause + ")";
            }
            WSASetLastError(error);
            return false;
        }
        if (kind == SIMAPResponse::Kind::Tagged) {
            if (got != tag) {
                continue;
            }
            m_login.SetLoginResponse(m_lastResponse);
            WSASetLastError(WSAEPROTONOSUPPORT);
            if (cancelled) {
                return Fail(Outcome::Refused, FormatText("AUTHENTICATE %s failed: %s", name.c_str(),
                                                         mechanism.Failure().c_str()));
            }
            if (m_outcome != Outcome::Ok) {
                return Fail(Outcome::Refused, FormatText("AUTHENTICATE %s was refused: %s",
                                                         name.c_str(), m_lastResponse.c_str()));
            }
            if (!mechanism.Complete()) {
                return Fail(Outcome::Refused,
                            FormatText("AUTHENTICATE %s failed: the server reported success "
                                       "without proving that it knows the password",
                                       name.c_str()));
            }
            return true;
        }
        if (kind != SIMAPResponse::Kind::Continuation) {
            continue;
        }
        m_login.SetLoginResponse(m_continuation);
        if (++challenges > MAX_CHALLENGES) {
            m_transport.Close();
            m_connected = false;
            WSASetLastError(WSAEPROTONOSUPPORT);
            return Fail(Outcome::Malformed,
                        FormatText("AUTHENTICATE %s failed: the server asked for more than %d "
                                   "answers",
                                   name.c_str(), MAX_CHALLENGES));
        }
        if (cancelled) {
            continue;  // a server that asks on after the cancel is answered no more
        }
        cancelled = !exchange.Answer(std::string_view(m_continuation).substr(1));
        CSecretText answer(exchange.Line().size() + 2);
        answer.Append(cancelled ? std::string_view(CSaslExchange::CANCEL) : exchange.Line());
        answer.Append("\r\n");
        if (!m_transport.SendSecret(answer.Text())) {
            return FailRead(static_cast<int>(CReplyReader::Status::SocketError), "");
        }
    }
}
