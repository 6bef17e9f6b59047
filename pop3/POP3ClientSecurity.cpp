// The secure steps of CPOP3Client's Connect: STLS (RFC 2595) and the TLS handshake.
#include <string>
#include <utility>

#include "dialogue/FormatText.h"
#include "platform/LastError.h"
#include "pop3/POP3Client.h"
#include "pop3/POP3ReplyParser.h"

// Called after the greeting. RFC 2595 §4: a server that takes STLS lists it in its answer to
// CAPA (RFC 2449); one that does not know CAPA does not know STLS either.
bool CPOP3Client::StartTLS(const std::string& server, int port) {
    std::string capabilities;
    const bool listed =
        SendCommand("CAPA", "") && ReadMultiLine(STATUS_BUFFER, MAX_STATUS_BYTES, capabilities);
    // A connection lost or timed out fails as any other step would.
    if (!listed && WSAGetLastError() != WSAEPROTONOSUPPORT) {
        QuitAfterFailure();
        return false;
    }
    if (!listed || !CPOP3ReplyParser::Announces(capabilities, "STLS")) {
        WSASetLastError(WSAEPROTONOSUPPORT);
        return FailSecuring(FormatText("The POP3 server %s does not offer STLS", server.c_str()),
                            true);
    }
    if (!SendCommand("STLS", "") || !ReadStatusLine()) {
        if (WSAGetLastError() != WSAEPROTONOSUPPORT) {
            QuitAfterFailure();
            return false;
        }
        return FailSecuring(FormatText("The POP3 server %s refused STLS: %s", server.c_str(),
                                       m_lastResponse.c_str()),
                            true);
    }
    // Whatever came after the "+OK" was sent in clear text: it must never be read as part of
    // the secure dialogue.
    m_reader.Discard();
    return Secure(server, port);
}

bool CPOP3Client::Secure(const std::string& server, int port) {
    corvelin::STlsOptions options;
    options.serverName = server;
    options.verify = m_verifyServer;
    options.caFile = m_caFile;
    // The handshake obeys the time-out as a reply does; one below a reply wait still gives the
    // server that long.
    std::string reason;
    if (!m_socket.StartTls(options, WaitLimit(), reason)) {
        // A half-made TLS connection carries no QUIT.
        return FailSecuring(
            FormatText("TLS handshake with the POP3 server %s on port %d failed: %s",
                       server.c_str(), port, reason.c_str()),
            false);
    }
    m_tlsInfo = m_socket.TlsInfo();
    return true;
}

// Ends the connection (with QUIT when sendQuit) and leaves failure as the last response and
// the error of the failed step as the last error, whatever the QUIT exchange left.
bool CPOP3Client::FailSecuring(std::string failure, bool sendQuit) {
    const int error = WSAGetLastError();
    if (!sendQuit) {
        m_connected = 0;
    }
    QuitAfterFailure();
    m_lastResponse = std::move(failure);
    WSASetLastError(error);
    return false;
}
