// The SASL login of CPOP3Client (RFC 5034): AUTH with the mechanism the caller named, or the
// one AUTO chooses, from those that the server lists after SASL in its answer to CAPA.
#include <string>
#include <string_view>
#include <vector>

#include "dialogue/FormatText.h"
#include "dialogue/MarkerFramer.h"
#include "encoding/AsciiCase.h"
#include "platform/LastError.h"
#include "pop3/POP3Client.h"
#include "pop3/POP3ReplyParser.h"
#include "sasl/SaslChoice.h"
#include "sasl/SaslExchange.h"

namespace {

// RFC 2449 §4 and RFC 5034 §4: a command line holds at most 255 octets with its CR LF; an
// initial response that would make the AUTH line longer answers the first "+" instead.
constexpr std::size_t MAX_COMMAND_LINE = 255;

// The mechanisms of the capability SASL (RFC 5034 §5) in the data of a CAPA reply.
std::vector<std::string> SaslOffer(std::string_view capabilities) {
    std::vector<std::string> names;
    std::size_t start = 0;
    while (start < capabilities.size()) {
        const std::size_t end = capabilities.find("\r\n", start);
        const std::string_view line = capabilities.substr(start, end - start);
        if (line.size() > 4 && corvelin::StartsWithIgnoringCase(line, "SASL") && line[4] == ' ') {
            for (std::string& name : CSaslChoice::ParseOffer(line.substr(5))) {
                names.push_back(std::move(name));
            }
        }
        if (end == std::string_view::npos) {
            break;
        }
        start = end + 2;
    }
    return names;
}

}  // namespace

std::unique_ptr<CSaslMechanism> CPOP3Client::CreateMechanism(const std::string& name,
                                                             const SSaslCredentials& credentials) {
    return CSaslChoice::Create(name, credentials);
}

// After the greeting (and STLS): CAPA again, since a server may list more once TLS stands
// (RFC 2595 §4), then the exchange. A failure quits and leaves its text as the last response.
bool CPOP3Client::LoginWithMechanism(const std::string& server, int port, std::string_view user,
                                     std::string_view password) {
    std::string capabilities;
    const bool listed =
        SendCommand("CAPA", "") && ReadMultiLine(STATUS_BUFFER, MAX_STATUS_BYTES, capabilities);
    if (!listed && m_outcome.kind != SDialogueOutcome::Kind::Refused) {
        QuitAfterFailure();
        return false;
    }
    const std::vector<std::string> offered =
        listed ? SaslOffer(capabilities) : std::vector<std::string>();
    const SSaslCredentials credentials{user, password, m_login.AccessToken(), server, port};
    std::string failure;
    const std::string name = PickMechanism(server, offered, credentials, failure);
    if (name.empty() || !Authenticate(name, credentials, failure)) {
        return FailSecuring(std::move(failure), true);
    }
    m_login.SetMechanismUsed(name);
    return true;
}

std::string CPOP3Client::PickMechanism(const std::string& server,
                                       const std::vector<std::string>& offered,
                                       const SSaslCredentials& credentials, std::string& failure) {
    std::string reason;
    std::string name = CSaslChoice::Pick(m_login.Mechanism(), offered, credentials,
                                         m_transport.IsSecure(), m_login.AllowPlainText(), reason);
    if (name.empty()) {
        WSASetLastError(WSAEPROTONOSUPPORT);
        failure = FormatText("The POP3 server %s %s", server.c_str(), reason.c_str());
    }
    return name;
}

bool CPOP3Client::Authenticate(const std::string& name, const SSaslCredentials& credentials,
                               std::string& failure) {
    std::unique_ptr<CSaslMechanism> mechanism = CreateMechanism(name, credentials);
    CSaslExchange exchange(*mechanism);
    if (!exchange.Initial(name, MAX_COMMAND_LINE - std::string_view("AUTH \r\n").size())) {
        WSASetLastError(WSAEINVAL);
        m_outcome.kind = SDialogueOutcome::Kind::BadArgument;
        failure =
            FormatText("AUTH %s cannot be used: %s", name.c_str(), mechanism->Failure().c_str());
        return false;
    }
    // The initial response, after the mechanism's name, is the secret part of the line.
    if (!SendCommand("AUTH ", exchange.Line(), name.size() + 1)) {
        return FailSendingAuth(name, failure);
    }
    return RunExchange(name, *mechanism, exchange, failure);
}

// One line of the exchange: "+OK", "-ERR", or "+ " and a challenge (RFC 5034 §4). False, with
// the text received so far, when no whole line came.
bool CPOP3Client::ReadAuthReply(std::string& line) {
    char buffer[STATUS_BUFFER];
    CReplyBuffer reply(buffer, STATUS_BUFFER, nullptr, LISTING_GROWTH);
    CMarkerFramer framer("\r\n");
    Begin();
    const CReplyReader::Status status = m_reader.Read(reply, framer, StatusLimits());
    line.assign(reply.View());
    if (status != CReplyReader::Status::Complete) {
        ReadFailure(status, MAX_STATUS_BYTES);
        return false;
    }
    line.resize(CPOP3ReplyParser::StatusLineLength(line) - 2);
    return true;
}

// The failure text names the send that failed; the outcome keeps only its kind.
bool CPOP3Client::FailSendingAuth(const std::string& name, std::string& failure) {
    const int error = WSAGetLastError();
    failure =
        FormatText("AUTH %s could not be sent, GetLastError returns: %d", name.c_str(), error);
    m_outcome.text.clear();
    WSASetLastError(error);
    return false;
}

bool CPOP3Client::RunExchange(const std::string& name, CSaslMechanism& mechanism,
                              CSaslExchange& exchange, std::string& failure) {
    for (;;) {
        std::string line;
        const bool complete = ReadAuthReply(line);
        m_login.SetLoginResponse(line);
        if (!complete) {
            failure = FormatText("AUTH %s ended without a reply", name.c_str());
            return false;
        }
        WSASetLastError(WSAEPROTONOSUPPORT);
        if (CPOP3ReplyParser::IsPositive(line)) {
            if (!mechanism.Complete()) {
                failure = FormatText(
                    "AUTH %s failed: the server reported success without proving that it knows "
                    "the password",
                    name.c_str());
                return false;
            }
            return true;
        }
        if (line.empty() || line[0] != '+' || (line.size() > 1 && line[1] != ' ')) {
            failure =
                FormatText("AUTH %s was refused: %s", name.c_str(), CutServerText(line).c_str());
            return false;
        }
        const bool answered =
            exchange.Answer(std::string_view(line).substr(line.size() > 1 ? 2 : 1));
        if (!SendCommand("",
                         answered ? std::string_view(exchange.Line())
                                  : std::string_view(CSaslExchange::CANCEL),
                         answered ? 0 : NO_SECRET)) {
            return FailSendingAuth(name, failure);
        }
        if (!answered) {
            // The server answers the cancel with -ERR (RFC 5034 §4); the reason is the client's.
            std::string reply;
            ReadAuthReply(reply);
            m_login.SetLoginResponse(reply);
            WSASetLastError(WSAEPROTONOSUPPORT);
            failure = FormatText("AUTH %s failed: %s", name.c_str(), mechanism.Failure().c_str());
            return false;
        }
    }
}
