// The commands of CPOP3Client (RFC 1939 §§4-6).
#include <string>

#include "dialogue/CommandLine.h"
#include "platform/LastError.h"
#include "pop3/POP3Client.h"

bool CPOP3Client::SendCommand(std::string_view prefix, std::string_view argument) {
    CCommandLine line;
    return line.Build(prefix, argument) && m_socket.Send(line.Text().data(), line.Text().size());
}

bool CPOP3Client::Connect(std::string_view host, std::string_view user, std::string_view password,
                          int port) {
    // A failure before any reply must not show the reply of an earlier, unrelated one.
    m_lastResponse.clear();
    m_lastFailure.clear();
    if (m_connected != 0 || m_socket.IsOpen()) {
        Quit();
        m_lastResponse.clear();
        m_lastFailure.clear();
    }
    m_tlsInfo.clear();
    m_login.StartLogin();
    const std::string server(host);
    if (server.find('\0') != std::string::npos) {
        SetLastError(WSAEINVAL);
        return false;
    }
    if (!m_socket.Create()) {
        return false;
    }
    if (!m_socket.Connect(server.c_str(), port, WaitLimit())) {
        return false;
    }
    m_connected = 1;
    m_reader.Discard();
    // The secure steps quit or close the connection themselves when they fail.
    if (m_security == SECURITY_IMPLICIT && !Secure(server, port)) {
        return false;
    }
    if (!ReadStatusLine()) {
        QuitAfterFailure();
        return false;
    }
    if (m_security == SECURITY_STARTTLS && !StartTLS(server, port)) {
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

// USER and PASS, after the greeting.
bool CPOP3Client::Login(std::string_view user, std::string_view password) {
    return SendCommand("USER ", user) && ReadStatusLine() && SendCommand("PASS ", password) &&
           ReadStatusLine();
}

bool CPOP3Client::Quit() {
    return EndSession(StatusLimits());
}

// A server that has just failed a reply, by silence or by trickling bytes without end, would
// hold the caller for a whole reply's bounds once more in the QUIT exchange; one time-out is
// all that exchange gets. What the failed step reported stays the cause of the failure.
void CPOP3Client::QuitAfterFailure() {
    const std::string failure = m_lastFailure;
    EndSession(
        CReplyReader::Limits::ForQuitAfterFailure(static_cast<DWORD>(m_timeout), MAX_STATUS_BYTES));
    m_lastFailure = failure;
}

bool CPOP3Client::EndSession(const CReplyReader::Limits& limits) {
    bool result = false;
    if (m_connected != 0) {
        // A failed send is no reason to skip the reply: the peer may still have answered.
        SendCommand("QUIT", "");
        result = ReadStatusLineWithin(limits);
        m_connected = 0;
        m_listLoaded = 0;
        m_statDone = 0;
        m_uidlLoaded = 0;
    }
    m_socket.Close();
    m_reader.Discard();
    return result;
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
    return SendCommand(prefix, std::to_string(number) + suffix);
}

bool CPOP3Client::Delete(LONG number) {
    DWORD size = 0;
    return GetMessageSize(number, size) && SendNumbered("DELE ", number, "") && ReadStatusLine();
}

bool CPOP3Client::GetMessageSize(LONG number, DWORD& size) {
    if (m_listLoaded == 0 && !List()) {
        return false;
    }
    const DWORD* found = m_sizes.Find(number);
    if (found == nullptr) {
        return false;
    }
    size = *found;
    return true;
}

bool CPOP3Client::GetMessageUID(LONG number, std::string& uid) {
    if (m_uidlLoaded == 0 && !Uidl()) {
        return false;
    }
    const std::string_view* found = m_uids.Find(number);
    if (found == nullptr) {
        return false;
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
