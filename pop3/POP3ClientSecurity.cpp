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
    if (!listed && m_outcome.kind != SDialogueOutcome::Kind::Refused) {
        QuitAfterFailure();
        return false;
    }
    if (!listed || !CPOP3ReplyParser::Announces(capabilities, "STLS")) {
        WSASetLastError(WSAEPROTONOSUPPORT);
        return FailSecuring(FormatText("The POP3 server %s does not offer STLS", server.c_str()),
                            true);
    }
    if (!SendCommand("STLS", "") || !ReadStatusLine()) {
        if (m_outcome.kind != SDialogueOutcome::Kind::Refused) {
            QuitAfterFailure();
            return false;
        }
        return FailSecuring(FormatText("The POP3 server %s refused STLS: %s", server.c_str(),
                                       m_lastResponse.c_str()),
                            true);
    }
    // Whatever came after the "+OK" was sent in clear text: the transport drops it, so that it
    // is never read as part of the secure dialogue. The handshake obeys the time-out as a reply
    // does; one below a reply wait still gives the server that long.
    std::string reason;
    if (!m_transport.StartTls(reason)) {
        return FailHandshake(server, port, reason);
    }
    return true;
}

// A half-made TLS connection carries no QUIT.
bool CPOP3Client::FailHandshake(const std::string& server, int port, const std::string& reason) {
    SocketFailure(WSAGetLastError(), "");
    return FailSecuring(FormatText("TLS handshake with the POP3 server %s on port %d failed: %s",
                                   server.c_str(), port, reason.c_str()),
                        false);
}

// Ends the connection (with QUIT when sendQuit) and leaves failure as the last response and
// the error of the failed step as the last error, whatever the QUIT exchange left.
bool CPOP3Client::FailSecuring(std::string failure, bool sendQuit) {
    const int error = WSAGetLastError();
    if (!sendQuit) {
        m_connected = 0;
    }
    // A step that the server answered and the client judged a failure.
    if (m_outcome.IsOk()) {
        m_outcome.kind = SDialogueOutcome::Kind::Refused;
    }
    QuitAfterFailure();
    m_lastResponse = std::move(failure);
    WSASetLastError(error);
    return false;
}
