// The SASL login of CSMTPConnection (RFC 4954): the mechanism the caller named, or the one
// AUTO chooses, from those that the server lists after AUTH in its reply to EHLO.
#include <string>
#include <string_view>

#include "dialogue/FormatText.h"
#include "platform/LastError.h"
#include "sasl/SaslChoice.h"
#include "sasl/SaslExchange.h"
#include "smtp/SMTPAuthOffer.h"
#include "smtp/SMTPConnection.h"

namespace {

// RFC 5321 §4.5.3.1.4: a command line holds at most 512 octets with its CR LF; an initial
// response that would make the AUTH line longer goes after the first 334 instead (RFC 4954 §4).
constexpr std::size_t MAX_COMMAND_LINE = 512;

}  // namespace

std::unique_ptr<CSaslMechanism> CSMTPConnection::CreateMechanism(
    const std::string& name, const SSaslCredentials& credentials) {
    return CSaslChoice::Create(name, credentials);
}

// Picks the mechanism; "" with the failure text when the server offers none that fits.
std::string CSMTPConnection::PickMechanism(const SSaslCredentials& credentials,
                                           std::string& failure) {
    std::string reason;
    std::string name =
        CSaslChoice::Pick(m_login.Mechanism(), CSMTPAuthOffer::Mechanisms(m_lastResponse, "\r\n"),
                          credentials, !m_tlsInfo.empty(), m_login.AllowPlainText(), reason);
    if (name.empty()) {
        failure = FormatText("CSMTPConnection::Login, The SMTP server %s %s", m_server.c_str(),
                             reason.c_str());
    }
    return name;
}

// Called with the reply to EHLO in m_lastResponse. On failure the connection is closed (QUIT)
// and the text naming the mechanism comes last.
bool CSMTPConnection::LoginWithMechanism(std::string_view user, std::string_view password) {
    const SSaslCredentials credentials{user, password, m_login.AccessToken(), m_server, m_port};
    std::string failure;
    const std::string name = PickMechanism(credentials, failure);
    if (name.empty() || !Authenticate(name, credentials, failure)) {
        Report(failure);
        AbandonConnect();
        return false;
    }
    m_login.SetMechanismUsed(name);
    return true;
}

bool CSMTPConnection::Authenticate(const std::string& name, const SSaslCredentials& credentials,
                                   std::string& failure) {
    std::unique_ptr<CSaslMechanism> mechanism = CreateMechanism(name, credentials);
    CSaslExchange exchange(*mechanism);
    if (!exchange.Initial(name, MAX_COMMAND_LINE - std::string_view("AUTH \r\n").size())) {
        failure = FormatText("CSMTPConnection::Login, AUTH %s cannot be used: %s", name.c_str(),
                             mechanism->Failure().c_str());
        return false;
    }
    // The initial response after the mechanism's name is a secret.
    if (!SendCommand("AUTH ", exchange.Line(), name.size() + 1)) {
        failure = FormatText(
            "CSMTPConnection::Login, An unexpected error occurred while sending AUTH %s, "
            "GetLastError returns: %d",
            name.c_str(), static_cast<int>(GetLastError()));
        return false;
    }
    return RunExchange(name, *mechanism, exchange, failure);
}

// A reply other than 334 ends the exchange: 235 in success, once the mechanism is complete.
bool CSMTPConnection::JudgeOutcome(const std::string& name, const CSaslMechanism& mechanism,
                                   std::string& failure) {
    if (m_lastCode != 235) {
        failure = FormatText("CSMTPConnection::Login, AUTH %s was refused: %s", name.c_str(),
                             CutServerText(m_lastResponse).c_str());
        return false;
    }
    if (!mechanism.Complete()) {
        failure = FormatText(
            "CSMTPConnection::Login, AUTH %s failed: the server reported success without "
            "proving that it knows the password",
            name.c_str());
        return false;
    }
    return true;
}

// RFC 4954 §4: 334 carries a challenge, 235 ends in success, any other reply in failure.
bool CSMTPConnection::RunExchange(const std::string& name, CSaslMechanism& mechanism,
                                  CSaslExchange& exchange, std::string& failure) {
    for (;;) {
        m_lastCode = 0;
        const bool challenged = ReadResponse(334);
        m_login.SetLoginResponse(m_lastResponse);
        if (!m_lastReadFailure.empty()) {
            failure = FormatText("CSMTPConnection::Login, AUTH %s ended without a reply, %s",
                                 name.c_str(), m_lastReadFailure.c_str());
            return false;
        }
        if (!challenged) {
            return JudgeOutcome(name, mechanism, failure);
        }
        const bool answered = exchange.Answer(Challenge());
        if (!(answered ? SendSecret(exchange.Line()) : SendCommand("", CSaslExchange::CANCEL))) {
            failure = FormatText(
                "CSMTPConnection::Login, An unexpected error occurred while sending AUTH %s, "
                "GetLastError returns: %d",
                name.c_str(), static_cast<int>(GetLastError()));
            return false;
        }
        if (!answered) {
            // The server answers the cancel (501, RFC 4954 §4); the reason is the client's own.
            ReadResponse(501);
            m_login.SetLoginResponse(m_lastResponse);
            failure = FormatText("CSMTPConnection::Login, AUTH %s failed: %s", name.c_str(),
                                 mechanism.Failure().c_str());
            return false;
        }
    }
}
