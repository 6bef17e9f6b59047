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

// A failure text followed by why the reply failed, when it did not simply carry another code.
std::string WithCause(const char* text, const std::string& cause) {
    return cause.empty() ? std::string(text) : std::string(text) + ", " + cause;
}

}  // namespace

CSMTPConnection::~CSMTPConnection() {
    if (m_connected != 0) {
        Disconnect(true);
    }
    m_socket.Close();
}

void CSMTPConnection::OnError(const std::string& /*text*/) {}

void CSMTPConnection::ReportSocketFailure(const char* text) {
    OnError(FormatText("%s, GetLastError returns: %d", text, LastErrorNumber()));
}

bool CSMTPConnection::SendText(std::string_view text, bool more) {
    if (!m_socket.Send(text.data(), text.size(), more)) {
        m_unusable = true;
        return false;
    }
    return true;
}

bool CSMTPConnection::SendCommand(const char* prefix, std::string_view argument) {
    CCommandLine line;
    return line.Build(prefix, argument) && SendText(line.Text());
}

// Neither the handshakes nor a send may hold the caller longer than a reply may: a host that
// drops packets, a listener whose queue is full, a server that stops reading all fail after
// the idle time-out. A time-out below one reply wait still gives the peer that long.
DWORD CSMTPConnection::WaitLimit() const {
    return std::max<DWORD>(static_cast<DWORD>(m_timeout), POLL_STEP_MS);
}

bool CSMTPConnection::Connect(std::string_view host, int loginMethod, std::string_view user,
                              std::string_view password, int port, const char* localAddress) {
    m_tlsInfo.clear();
    m_lastReadFailure.clear();
    m_login.StartLogin();
    m_extensions.Clear();
    if (!m_socket.Create()) {
        OnError(FormatText(
            "CSMTPConnection::Connect, Failed to create client socket, GetLastError returns: %d\n",
            LastErrorNumber()));
        return false;
    }
    m_server = host;
    m_port = port;
    // A C string would end at a zero byte and connect to what comes before it.
    const bool whole = m_server.find('\0') == std::string::npos;
    if (!whole) {
        SetLastError(WSAEINVAL);
    }
    if (!whole || !m_socket.Connect(m_server.c_str(), port, localAddress, WaitLimit())) {
        ReportConnectFailure(ShowZeroBytes(m_server).c_str(), port, localAddress);
        m_socket.Close();
        return false;
    }
    m_socket.SetSendTimeout(WaitLimit());
    m_connected = 1;
    m_unusable = false;
    m_reader.Discard();
    std::string failure;
    if (m_security == SECURITY_IMPLICIT && !Secure("CSMTPConnection::Connect", failure)) {
        QuitAfterFailure();
        OnError(failure);
        return false;
    }
    if (!ReadResponse(220)) {
        // The QUIT exchange reports its own failures; the cause comes last, so that a caller
        // keeping the last text keeps this one.
        const std::string cause = m_lastReadFailure;
        QuitAfterFailure();
        OnError(WithCause(
            "CSMTPConnection::Connect, An unexpected SMTP login response was received", cause));
        return false;
    }
    return Greet(loginMethod, user, password);
}

void CSMTPConnection::ReportConnectFailure(const char* server, int port, const char* localAddress) {
    if (!IsEmpty(localAddress)) {
        OnError(
            FormatText("CSMTPConnection::Connect, Could not connect to the SMTP server %s on "
                       "port %d from LocalAddress:%s, GetLastError returns: %d",
                       server, port, localAddress, LastErrorNumber()));
    } else {
        OnError(
            FormatText("CSMTPConnection::Connect, Could not connect to the SMTP server %s on "
                       "port %d, GetLastError returns: %d",
                       server, port, LastErrorNumber()));
    }
}

bool CSMTPConnection::Greet(int loginMethod, std::string_view user, std::string_view password) {
    ResolveHeloName();
    if (m_security == SECURITY_STARTTLS) {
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
    const std::string cause = m_lastReadFailure;
    QuitAfterFailure();
    OnError(WithCause("CSMTPConnection::Connect, An unexpected HELO/EHLO response was received",
                      cause));
    return false;
}

// A server that has just failed a reply, by silence or by trickling bytes without end, would
// hold the caller for a whole reply's bounds once more in the QUIT exchange; one time-out is
// all that exchange gets.
bool CSMTPConnection::QuitAfterFailure() {
    m_quitAfterFailure = true;
    const bool result = Disconnect(true);
    m_quitAfterFailure = false;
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
        QuitAfterFailure();
        OnError(failure);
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
    // Whatever came after the 220 was sent in clear text: it must never be read as part of the
    // secure dialogue (RFC 3207 §5).
    m_reader.Discard();
    return Secure("CSMTPConnection::StartTLS", failure);
}

bool CSMTPConnection::Secure(const char* method, std::string& failure) {
    corvelin::STlsOptions options;
    options.serverName = m_server;
    options.verify = m_verifyServer;
    options.caFile = m_caFile;
    std::string reason;
    if (!m_socket.StartTls(options, WaitLimit(), reason)) {
        // A half-made TLS connection carries no QUIT.
        m_unusable = true;
        failure = FormatText("%s, TLS handshake with the SMTP server %s on port %d failed: %s",
                             method, m_server.c_str(), m_port, reason.c_str());
        return false;
    }
    m_tlsInfo = m_socket.TlsInfo();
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
        OnError(
            "CSMTPConnection::ConnectSMTP, An unexpected error occurred while sending the HELO "
            "command");
        return false;
    }
    return ReadResponse(250);
}

bool CSMTPConnection::Disconnect(bool sendQuit) {
    if (m_connected == 0) {
        OnError(
            "CSMTPConnection::Disconnect, Already disconnected from SMTP server, doing nothing");
        m_socket.Close();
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
                OnError("CSMTPConnection::Disconnect, An unexpected QUIT response was received");
            }
        }
    }
    m_connected = 0;
    m_unusable = false;
    m_reader.Discard();
    m_socket.Close();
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
    const DWORD idle = static_cast<DWORD>(m_timeout);
    const CReplyReader::Status status = m_reader.Read(
        reply, framer,
        m_quitAfterFailure ? CReplyReader::Limits::ForQuitAfterFailure(idle, MAX_REPLY_BYTES)
                           : CReplyReader::Limits::ForStatus(idle, MAX_REPLY_BYTES));
    if (status != CReplyReader::Status::Complete) {
        return FailReply(status, reply);
    }
    m_lastReadFailure.clear();
    reply.Truncate(reply.View().size() - lineEnd.size());
    m_wholeResponse.assign(reply.View());
    CSMTPReplyParser::Verdict verdict =
        CSMTPReplyParser::Judge(reply.View(), lineEnd, expectedCode);
    if (verdict.hasCode) {
        m_lastCode = verdict.lastCode;
    }
    m_lastResponse.assign(reply.View().substr(verdict.responseStart));
    if (!verdict.matched) {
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
    WSASetLastError(error);
    if (status == CReplyReader::Status::TimedOut) {
        OnError("CSMTPConnection::ReadResponse, Timed Out waiting for response from SMTP server");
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
        OnError(
            WithCause("CSMTPConnection::ResetTransaction, An unexpected RSET response was received",
                      m_lastReadFailure));
        return false;
    }
    return true;
}
