// The commands of CPOP3Client (RFC 1939 §§4-6).
#include <span>
#include <string>
#include <utility>

#include "dialogue/CommandLine.h"
#include "dialogue/FormatText.h"
#include "platform/LastError.h"
#include "pop3/POP3Client.h"

bool CPOP3Client::SendLine(std::string_view prefix, std::string_view argument,
                           std::size_t secretFrom) {
    CCommandLine line;
    if (!line.Build(prefix, argument)) {
        m_outcome = SDialogueOutcome::Failure(SDialogueOutcome::Kind::BadArgument, "");
        return false;
    }
    // Nothing goes out, nor into a trace, without a connection; the socket layer's number.
    if (!m_transport.IsOpen()) {
        m_outcome = SDialogueOutcome::Failure(SDialogueOutcome::Kind::NotConnected, "");
        WSASetLastError(WSAENOTSOCK);
        return false;
    }
    const bool secret = secretFrom < argument.size();
    const CLineTransport::SHidden hidden[] = {
        {prefix.size() + (secret ? secretFrom : 0), secret ? argument.size() - secretFrom : 0}};
    if (m_transport.Send(line.Text(), secret ? std::span<const CLineTransport::SHidden>(hidden)
                                             : std::span<const CLineTransport::SHidden>())) {
        return true;
    }
    const int error = WSAGetLastError();
    SocketFailure(error, FormatText("sending failed, GetLastError returns: %d", error));
    return false;
}

void CPOP3Client::SocketFailure(int error, std::string text) {
    m_outcome =
        SDialogueOutcome::Failure(error == WSAETIMEDOUT ? SDialogueOutcome::Kind::TimedOut
                                                        : SDialogueOutcome::Kind::SocketError,
                                  std::move(text));
    m_outcome.socketError = error == WSAETIMEDOUT ? 0 : error;
    WSASetLastError(error);
}

bool CPOP3Client::SendCommand(std::string_view prefix, std::string_view argument,
                              std::size_t secretFrom) {
    Begin();
    if (SendLine(prefix, argument, secretFrom)) {
        return true;
    }
    // A line refused before sending leaves the connection as it was.
    return m_outcome.kind != SDialogueOutcome::Kind::BadArgument && FailSend();
}

// Part of the line may have gone: the dialogue is out of step, and a peer that takes nothing
// would hold a QUIT for another time-out.
bool CPOP3Client::FailSend() {
    const int error = WSAGetLastError();
    Drop();
    WSASetLastError(error);
    return false;
}

bool CPOP3Client::Connect(std::string_view host, std::string_view user, std::string_view password,
                          int port) {
    // A failure before any reply must not show the reply of an earlier, unrelated one.
    if (m_connected != 0 || m_transport.IsOpen()) {
        Quit();
    }
    Begin();
    m_lastResponse.clear();
    m_login.StartLogin();
    const std::string server(host);
    // The handshake of SECURITY_IMPLICIT fails without a QUIT: the connection is already closed.
    if (!Open(server, port)) {
        return false;
    }
    if (!ReadStatusLine()) {
        QuitAfterFailure();
        return false;
    }
    if (m_settings.security == STransportSettings::SECURITY_STARTTLS && !StartTLS(server, port)) {
        return false;
    }
    if (m_login.UsesMechanism()) {
        return LoginWithMechanism(server, port, user, password);
    }
    if (Login(user, password)) {
        return true;
    }
    QuitAfterFailure();
    return false;
}

bool CPOP3Client::Open(const std::string& server, int port) {
    std::string reason;
    if (m_transport.Connect(server, port, m_settings, reason)) {
        m_connected = 1;
        return true;
    }
    if (!reason.empty()) {
        return FailHandshake(server, port, reason);
    }
    SocketFailure(WSAGetLastError(), "");
    return false;
}

// USER and PASS, after the greeting.
bool CPOP3Client::Login(std::string_view user, std::string_view password) {
    return SendCommand("USER ", user) && ReadStatusLine() && SendCommand("PASS ", password, 0) &&
           ReadStatusLine();
}

bool CPOP3Client::Quit() {
    Begin();
    return EndSession(StatusLimits());
}

// A server that has just failed a reply, by silence or by trickling bytes without end, would
// hold the caller for a whole reply's bounds once more in the QUIT exchange; one time-out is
// all that exchange gets. What the failed step reported stays the cause of the failure.
void CPOP3Client::QuitAfterFailure() {
    const SDialogueOutcome failure = m_outcome;
    EndSession(CReplyReader::Limits::ForQuitAfterFailure(m_settings.IdleMs(), MAX_STATUS_BYTES));
    m_outcome = failure;
}

bool CPOP3Client::EndSession(const CReplyReader::Limits& limits) {
    bool result = false;
    if (m_connected != 0) {
        // A failed send is no reason to skip the reply: the peer may still have answered.
        SendLine("QUIT", "", NO_SECRET);
        result = ReadStatusLineWithin(limits);
    }
    Drop();
    return result;
}

void CPOP3Client::Drop() {
    m_connected = 0;
    m_listLoaded = 0;
    m_statDone = 0;
    m_uidlLoaded = 0;
    m_transport.Close();
    m_reader.Discard();
}

bool CPOP3Client::Stat(LONG& count, LONG& size) {
    return SendCommand("STAT", "") && ReadStatResponse(count, size);
}

// LIST or UIDL: the expected count comes from the most recent STAT, whoever asked for it; the
// first listing of a connection asks for one itself.
bool CPOP3Client::LoadListing(const char* command, int& loaded, bool (CPOP3Client::*read)(LONG)) {
    LONG expected = m_messageCount;
    if (m_statDone == 0) {
        LONG size = 0;
        if (!Stat(expected, size)) {
            return false;
        }
        m_statDone = 1;
    }
    if (!SendCommand(command, "")) {
        return false;
    }
    // A failed read clears the flag, so the next lookup asks the server again; when the send above
    // fails, the flag keeps its former value.
    loaded = (this->*read)(expected) ? 1 : 0;
    return loaded != 0;
}

bool CPOP3Client::List() {
    return LoadListing("LIST", m_listLoaded, &CPOP3Client::ReadListResponse);
}

bool CPOP3Client::Uidl() {
    return LoadListing("UIDL", m_uidlLoaded, &CPOP3Client::ReadUidlResponse);
}

bool CPOP3Client::Reset() {
    return SendCommand("RSET", "") && ReadStatusLine();
}

bool CPOP3Client::SendNumbered(const char* prefix, LONG number, const char* suffix) {
    // For example, prefix "TOP ", number 3 and suffix " 0" give the line "TOP 3 0".
    return SendCommand(prefix, std::to_string(number) + suffix);
}

bool CPOP3Client::Delete(LONG number) {
    DWORD size = 0;
    // The size itself is not used: the lookup only proves that the listing holds the number, and
    // its failure stops the DELE.
    return GetMessageSize(number, size) && SendNumbered("DELE ", number, "") && ReadStatusLine();
}

bool CPOP3Client::NoSuchMessage() {
    m_outcome = SDialogueOutcome::Failure(SDialogueOutcome::Kind::BadArgument, "");
    return false;
}

bool CPOP3Client::GetMessageSize(LONG number, DWORD& size) {
    Begin();
    if (m_listLoaded == 0 && !List()) {
        return false;
    }
    const DWORD* found = m_sizes.Find(number);
    if (found == nullptr) {
        return NoSuchMessage();
    }
    size = *found;
    return true;
}

bool CPOP3Client::GetMessageUID(LONG number, std::string& uid) {
    Begin();
    if (m_uidlLoaded == 0 && !Uidl()) {
        return false;
    }
    const std::string_view* found = m_uids.Find(number);
    if (found == nullptr) {
        return NoSuchMessage();
    }
    uid = *found;
    return true;
}

bool CPOP3Client::RetrieveWith(const char* prefix, const char* suffix, LONG number,
                               std::string& text) {
    DWORD size = 0;
    return GetMessageSize(number, size) && SendNumbered(prefix, number, suffix) &&
           ReadMultiLineResponse(text, size);
}

bool CPOP3Client::Retrieve(LONG number, std::string& text) {
    return RetrieveWith("RETR ", "", number, text);
}

bool CPOP3Client::RetrieveTop(LONG number, std::string& text) {
    return RetrieveWith("TOP ", " 0", number, text);
}
