/*
 * Lays out a user's Maildir in a temporary folder, fills it with messages and turns the chosen
 * settings into arguments for dovecot_server.py, which the process member runs. Messages, login
 * token and relay port are only stored until the start, so they must be set before it.
 */
#include "tests/support/DovecotServer.h"

#include <filesystem>
#include <fstream>
#include <vector>

#include "tests/support/TestText.h"

namespace corvelin::test {

CDovecotServer::CDovecotServer(std::string user, std::string password)
    : m_user(std::move(user)), m_password(std::move(password)) {
    // Uses the member because the parameter user has already been moved from.
    m_home = m_directory.PathOf("home/" + m_user);
    for (const char* sub : {"cur", "new", "tmp"}) {
        std::filesystem::create_directories(m_home + "/maildir/" + sub);
    }
}

void CDovecotServer::AddMessage(std::string_view text) {
    // The counter makes each name unique and later than the one before: the first begins
    // 1700000001.M1P1. For "a\nb\n", S is 4 and W is 6.
    ++m_added;
    // Dovecot numbers messages new to it in the order of their names' times.
    const std::string name = std::to_string(1700000000 + m_added) + ".M" + std::to_string(m_added) +
                             "P1.corvelin,S=" + std::to_string(text.size()) +
                             ",W=" + std::to_string(WithCRLF(text).size()) + ":2,S";
    std::ofstream(m_home + "/maildir/cur/" + name, std::ios::binary) << text;
}

bool CDovecotServer::Start(const SListener& listener) {
    std::vector<std::string> arguments = {
        m_directory.Path(), "--user",    m_user,          "--password",
        m_password,         "--seconds", "300",           "--host",
        listener.host,      "--service", listener.service};
    if (!m_token.empty()) {
        arguments.insert(arguments.end(), {"--logins", m_token});
    }
    if (m_relayPort != 0) {
        arguments.insert(arguments.end(), {"--relay", std::to_string(m_relayPort)});
    }
    if (!listener.tls.empty()) {
        arguments.insert(arguments.end(), {"--tls", listener.tls, "--cert", listener.certificate,
                                           "--key", listener.key});
    }
    return m_process.Start("dovecot_server.py", arguments);
}

int CDovecotServer::SubmissionPort() const {
    // Stays 0 when the file is absent or holds no number.
    int port = 0;
    std::ifstream(m_directory.PathOf("submission.port")) >> port;
    return port;
}

}  // namespace corvelin::test
