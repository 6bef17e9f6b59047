#include "smtp/SMTPConnection.h"

#include <algorithm>
#include <string_view>

#include "dialogue/CommandLine.h"
#include "dialogue/FormatText.h"
#include "dialogue/ReplyBuffer.h"
#include "platform/LastError.h"
#include "smtp/SMTPReplyFramer.h"
#include "smtp/SMTPReplyParser.h"

namespace {

int LastErrorNumber() {
    return static_cast<int>(GetLastError());
}

bool IsEmpty(const char* text) {
    return text == nullptr || text[0] == '\0';
}

// How a send, a connect or a read failed at the socket, with the socket's own number.
SDialogueOutcome SocketFailure() {
    SDialogueOutcome outcome = SDialogueOutcome::Failure(SDialogueOutcome::Kind::SocketError, "");
    outcome.socketError = LastErrorNumber();
    return outcome;
}

SDialogueOutcome::Kind ReadFailureKind(CReplyReader::Status status) {
    switch (status) {
        case CReplyReader::Status::TimedOut:
            return SDialogueOutcome::Kind::TimedOut;
        case CReplyReader::Status::TooLong:
            return SDialogueOutcome::Kind::TooLong;
        case CReplyReader::Status::Closed:
            return SDialogueOutcome::Kind::Closed;
        case CReplyReader::Status::SocketError:
        case CReplyReader::Status::Complete:
            break;
    }
    return SDialogueOutcome::Kind::SocketError;
}

// A failure text followed by why the reply failed, when it did not simply carry another code.
std::string WithCause(const char* text, const std::string& cause) {
    return cause.empty() ? std::string(text) : std::string(text) + ", " + cause;
}

}  // namespace

CSMTPConnection::CSMTPConnection(CByteSource& source, CTickSource& ticks) : m_transport(ticks) {
    m_sourceReader.emplace(source, ticks);
}

CSMTPConnection::~CSMTPConnection() {
    if (m_connected != 0) {
        Disconnect(true);
    }
    m_transport.Close();
}

void CSMTPConnection::SetTimeout(LONG timeoutMs) {
    m_settings.timeoutMs = timeoutMs;
    m_transport.SetTimeout(m_settings);
}

void CSMTPConnection::Report(std::string text) {
    m_failure = m_cause;
    if (m_failure.IsOk()) {
        // Nothing failed on the way: the reply read last was not the one the step needed.
        m_failure = SDialogueOutcome::Failure(SDialogueOutcome::Kind::Refused, "", m_lastCode);
    }
    m_failure.text = std::move(text);
}

void CSMTPConnection::Report(SDialogueOutcome::Kind kind, std::string text) {
    m_failure = SDialogueOutcome::Failure(kind, std::move(text));
}

void CSMTPConnection::ReportSocketFailure(const char* text) {
    Report(FormatText("%s, GetLastError returns: %d", text, LastErrorNumber()));
}

bool CSMTPConnection::SendText(std::string_view text, bool more) {
    return SendHidden(text, {}, more);
}

bool CSMTPConnection::SendHidden(std::string_view text,
                                 std::span<const CLineTransport::SHidden> hidden, bool more) {
    if (!m_transport.Send(text, hidden, more)) {
        m_cause = SocketFailure();
        m_unusable = true;
        return false;
    }
    return true;
}

bool CSMTPConnection::SendCommand(const char* prefix, std::string_view argument,
                                  std::size_t secretFrom) {
    CCommandLine line;
    if (!line.Build(prefix, argument)) {
        m_cause = SDialogueOutcome::Failure(SDialogueOutcome::Kind::BadArgument, "");
        return false;
    }
    if (secretFrom >= argument.size()) {
        return SendText(line.Text());
    }
    const CLineTransport::SHidden secret[] = {
        {std::string_view(prefix).size() + secretFrom, argument.size() - secretFrom}};
    return SendHidden(line.Text(), secret);
}

bool CSMTPConnection::Connect(std::string_view host, int loginMethod, std::string_view user,
                              std::string_view password, int port, const char* localAddress) {
    m_tlsInfo.clear();
    m_lastReadFailure.clear();
    m_failure = SDialogueOutcome::Success();
    m_cause = SDialogueOutcome::Success();
    m_login.StartLogin();
    m_extensions.Clear();
    m_server = host;
    m_port = port;
    std::string failure;
    if (!m_transport.Connect(m_server, port, m_settings, failure,
                             IsEmpty(localAddress) ? std::string_view() : localAddress)) {
        ReportConnectFailure(failure, localAddress);
        return false;
    }
    m_connected = 1;
    m_unusable = false;
    Reader().Discard();
    m_tlsInfo = m_transport.TlsInfo();
    if (!ReadResponse(220)) {
        // The failure names the step; the QUIT exchange after it does not replace it.
        Report(WithCause("CSMTPConnection::Connect, An unexpected SMTP login response was received",
                         m_lastReadFailure));
        AbandonConnect();
        return false;
    }
    return Greet(loginMethod, user, password);
}

// failure names why a connection that stood failed its implicit TLS handshake; it is empty when
// no connection stood.
void CSMTPConnection::ReportConnectFailure(const std::string& failure, const char* localAddress) {
    m_cause = SocketFailure();
    if (!failure.empty()) {
        // A half-made TLS connection carries no QUIT: nothing more is sent.
        Report(
            FormatText("CSMTPConnection::Connect, TLS handshake with the SMTP server %s on "
                       "port %d failed: %s",
                       m_server.c_str(), m_port, failure.c_str()));
    } else if (WSAGetLastError() == WSAEMFILE) {
        // No descriptor was left for the socket itself.
        Report(
            FormatText("CSMTPConnection::Connect, Failed to create client socket, "
                       "GetLastError returns: %d\n",
                       LastErrorNumber()));
    } else if (!IsEmpty(localAddress)) {
        Report(
            FormatText("CSMTPConnection::Connect, Could not connect to the SMTP server %s on "
                       "port %d from LocalAddress:%s, GetLastError returns: %d",
                       ShowZeroBytes(m_server).c_str(), m_port, localAddress, LastErrorNumber()));
    } else {
        Report(
            FormatText("CSMTPConnection::Connect, Could not connect to the SMTP server %s on "
                       "port %d, GetLastError returns: %d",
                       ShowZeroBytes(m_server).c_str(), m_port, LastErrorNumber()));
    }
}

bool CSMTPConnection::Greet(int loginMethod, std::string_view user, std::string_view password) {
    ResolveHeloName();
    if (m_settings.security == STransportSettings::SECURITY_STARTTLS) {
        return GreetOverStartTLS(loginMethod, user, password);
    }
    if (m_login.UsesMechanism()) {
        return SendEHLO(m_heloName) ? LoginWithMechanism(user, password) : FailGreeting();
    }
    bool greeted = loginMethod != 0 ? ConnectESMTP(m_heloName, user, password, loginMethod)
                   : m_useEHLO      ? SendEHLO(m_heloName)
                                    : ConnectSMTP(m_heloName);
    return greeted || FailGreeting();
}

bool CSMTPConnection::FailGreeting() {
    Report(WithCause("CSMTPConnection::Connect, An unexpected HELO/EHLO response was received",
                     m_lastReadFailure));
    AbandonConnect();
    return false;
}

// The reply that refused the connection or the login is what the caller needs to read, not the
// QUIT exchange's: it stays the last response (and the whole one) across that exchange.
void CSMTPConnection::AbandonConnect() {
    std::string response = std::move(m_lastResponse);
    std::string whole = std::move(m_wholeResponse);
    QuitAfterFailure();
    m_lastResponse = std::move(response);
    m_wholeResponse = std::move(whole);
}

// A server that has just failed a reply, by silence or by trickling bytes without end, would
// hold the caller for a whole reply's bounds once more in the QUIT exchange; one time-out is
// all that exchange gets.
bool CSMTPConnection::QuitAfterFailure() {
    const SDialogueOutcome failure = m_failure;
    m_quitAfterFailure = true;
    const bool result = Disconnect(true);
    m_quitAfterFailure = false;
    m_failure = failure;
    return result;
}

// RFC 3207: EHLO, STARTTLS, the handshake, and EHLO again before anything else, since what the
// server announced in clear text may have been changed on the way (§4.2).
bool CSMTPConnection::GreetOverStartTLS(int loginMethod, std::string_view user,
                                        std::string_view password) {
    const std::string_view domain = m_heloName;
    if (!SendEHLO(domain)) {
        return FailGreeting();
    }
    std::string failure;
    if (!StartTLS(failure)) {
        Report(failure);
        AbandonConnect();
        return false;
    }
    if (m_login.UsesMechanism()) {
        return SendEHLO(domain) ? LoginWithMechanism(user, password) : FailGreeting();
    }
    bool greeted =
        loginMethod == 0 ? SendEHLO(domain) : ConnectESMTP(domain, user, password, loginMethod);
    return greeted || FailGreeting();
}

// Called with the reply to the first EHLO in m_lastResponse.
bool CSMTPConnection::StartTLS(std::string& failure) {
    if (!CSMTPReplyParser::Announces(m_lastResponse, "\r\n", "STARTTLS")) {
        failure =
            FormatText("CSMTPConnection::StartTLS, The SMTP server %s does not offer STARTTLS",
                       m_server.c_str());
        return false;
    }
    if (!SendText("STARTTLS\r\n")) {
        failure = FormatText(
            "CSMTPConnection::StartTLS, Failed in call to send STARTTLS command, GetLastError "
            "returns: %d",
            LastErrorNumber());
        return false;
    }
    if (!ReadResponse(220)) {
        failure = FormatText("CSMTPConnection::StartTLS, The SMTP server %s refused STARTTLS: %s",
                             m_server.c_str(), CutServerText(m_lastResponse).c_str());
        return false;
    }
    // Whatever came after the 220 was sent in clear text: the transport drops it unread, since
    // it must never be read as part of the secure dialogue (RFC 3207 §5).
    std::string reason;
    if (!m_transport.StartTls(reason)) {
        // A half-made TLS connection carries no QUIT.
        m_cause = SocketFailure();
        m_unusable = true;
        failure = FormatText(
            "CSMTPConnection::StartTLS, TLS handshake with the SMTP server %s on port %d failed: "
            "%s",
            m_server.c_str(), m_port, reason.c_str());
        return false;
    }
    m_tlsInfo = m_transport.TlsInfo();
    return true;
}

void CSMTPConnection::ResolveHeloName() {
    if (m_heloName == "auto") {
        m_heloName = corvelin::LocalHostName();
        if (m_heloName.empty()) {
            // RFC 5321 §4.1.4 wants a name here; a host that knows none of its own says this.
            m_heloName = "localhost";
        }
    }
}

bool CSMTPConnection::ConnectSMTP(std::string_view domain) {
    if (!SendCommand("HELO ", domain)) {
        Report(
            "CSMTPConnection::ConnectSMTP, An unexpected error occurred while sending the HELO "
            "command");
        return false;
    }
    return ReadResponse(250);
}

bool CSMTPConnection::Disconnect(bool sendQuit) {
    if (m_connected == 0) {
        Report(SDialogueOutcome::Kind::NotConnected,
               "CSMTPConnection::Disconnect, Already disconnected from SMTP server, doing nothing");
        m_transport.Close();
        return false;
    }
    // A transport that failed a send cannot carry QUIT, and waiting for the reply to a command
    // that never went out would only wait out the time-out again; inside an unfinished data
    // phase QUIT would travel as message text. Such a connection just closes.
    bool result = false;
    if (sendQuit && !m_unusable) {
        if (!SendText("QUIT\r\n")) {
            ReportSocketFailure("CSMTPConnection::Disconnect, Failed in call to send QUIT command");
        } else {
            result = ReadResponse(221);
            if (!result) {
                SetLastError(ERROR_BAD_COMMAND);
                Report("CSMTPConnection::Disconnect, An unexpected QUIT response was received");
            }
        }
    }
    m_connected = 0;
    m_unusable = false;
    Reader().Discard();
    m_transport.Close();
    return result;
}

bool CSMTPConnection::ReadResponse(int expectedCode) {
    char buffer[SHORT_BUFFER];
    char* grown = nullptr;
    bool result = ReadResponse(buffer, SHORT_BUFFER, "\r\n", expectedCode, &grown, GROWTH_STEP);
    delete[] grown;
    return result;
}

bool CSMTPConnection::ReadResponse(char* buffer, int capacity, const char* terminator,
                                   int expectedCode, char** growth, int growthStep) {
    std::string lineEnd = terminator != nullptr ? terminator : "\r\n";
    CReplyBuffer reply(buffer, capacity, growth, growthStep);
    CSMTPReplyFramer framer(lineEnd);
    // Replies are a few lines long (RFC 5321 §4.5.3.1.5): a server that keeps sending without
    // ending its reply must not grow the host process without bound, nor hold the caller for
    // ever by trickling it, since every byte restarts the idle clock. So a reply must also be
    // whole within ten idle time-outs.
    const DWORD idle = m_settings.IdleMs();
    const CReplyReader::Status status = Reader().Read(
        reply, framer,
        m_quitAfterFailure ? CReplyReader::Limits::ForQuitAfterFailure(idle, MAX_REPLY_BYTES)
                           : CReplyReader::Limits::ForStatus(idle, MAX_REPLY_BYTES));
    if (status != CReplyReader::Status::Complete) {
        return FailReply(status, reply);
    }
    m_lastReadFailure.clear();
    m_cause = SDialogueOutcome::Success();
    reply.Truncate(reply.View().size() - lineEnd.size());
    m_wholeResponse.assign(reply.View());
    CSMTPReplyParser::Verdict verdict =
        CSMTPReplyParser::Judge(reply.View(), lineEnd, expectedCode);
    if (verdict.hasCode) {
        m_lastCode = verdict.lastCode;
    }
    m_lastResponse.assign(reply.View().substr(verdict.responseStart));
    if (!verdict.matched) {
        m_cause = SDialogueOutcome::Failure(SDialogueOutcome::Kind::Refused, "",
                                            verdict.hasCode ? verdict.lastCode : 0);
        if (!verdict.hasCode) {
            m_cause.kind = SDialogueOutcome::Kind::Malformed;
        }
        WSASetLastError(WSAEPROTONOSUPPORT);
        return false;
    }
    return true;
}

// Only a time-out has a text of its own; the peer's close, a socket error and an endless reply
// leave their cause in the last error.
bool CSMTPConnection::FailReply(CReplyReader::Status status, const CReplyBuffer& reply) {
    const int error = WSAGetLastError();
    m_lastReadFailure = CReplyReader::DescribeFailure(status, MAX_REPLY_BYTES);
    m_cause = SDialogueOutcome::Failure(ReadFailureKind(status), "");
    m_cause.socketError = status == CReplyReader::Status::SocketError ? error : 0;
    WSASetLastError(error);
    if (status == CReplyReader::Status::TimedOut) {
        Report("CSMTPConnection::ReadResponse, Timed Out waiting for response from SMTP server");
    }
    m_lastResponse.assign(reply.View());
    m_wholeResponse.assign(reply.View());
    return false;
}

bool CSMTPConnection::ResetTransaction() {
    if (!SendText("RSET\r\n")) {
        ReportSocketFailure(
            "CSMTPConnection::ResetTransaction, Failed in call to send RSET command");
        return false;
    }
    if (!ReadResponse(250)) {
        SetLastError(ERROR_BAD_COMMAND);
        Report(
            WithCause("CSMTPConnection::ResetTransaction, An unexpected RSET response was received",
                      m_lastReadFailure));
        return false;
    }
    return true;
}
