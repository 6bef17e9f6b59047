// The commands of CPOP3Client (RFC 1939 §§4-6).
#include <string>

#include "dialogue/CommandLine.h"
#include "platform/LastError.h"
#include "pop3/POP3Client.h"

bool CPOP3Client::SendCommand(std::string_view prefix, std::string_view argument) {
    CCommandLine line;
    return line.Build(prefix, argument) && m_socket.Send(line.Text().data(), line.Text().size());
}

bool CPOP3Client::Connect(const char* host, const char* user, const char* password, int port) {
    // A failure before any reply must not show the reply of an earlier, unrelated one.
    m_lastResponse.clear();
    // When the socket is open but m_connected is 0, Quit sends nothing and only closes it, so the
    // new dialogue starts from a closed socket either way.
    if (m_connected != 0 || m_socket.IsOpen()) {
        Quit();
        m_lastResponse.clear();
    }
    if (!m_socket.Create()) {
        return false;
    }
    if (!m_socket.Connect(host, port)) {
        return false;
    }
    // Set before the login, because Quit sends QUIT only while this flag is set, and a refused
    // login must still end that way.
    m_connected = 1;
    m_reader.Discard();
    if (Login(user, password)) {
        return true;
    }
    // A positive answer to QUIT leaves the last response alone, so the text of a refused USER or
    // PASS stays readable for the caller.
    Quit();
    return false;
}

bool CPOP3Client::Login(const char* user, const char* password) {
    // The first read takes the greeting, which the server sends unasked. Each later line goes out
    // only after a positive reply, so a refused USER means the password is not sent.
    return ReadStatusLine() && SendCommand("USER ", user != nullptr ? user : "") &&
           ReadStatusLine() && SendCommand("PASS ", password != nullptr ? password : "") &&
           ReadStatusLine();
}

bool CPOP3Client::Quit() {
    bool result = false;
    if (m_connected != 0) {
        // A failed send is no reason to skip the reply: the peer may still have answered.
        SendCommand("QUIT", "");
        result = ReadStatusLine();
        // The listing flags fall with the connection, since message numbers hold only within it.
        // The old entries stay in m_sizes and m_uids, but no lookup reaches them until a new
        // listing has been read.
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
    const std::string* found = m_uids.Find(number);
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
