#include "tests/support/DovecotServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <ftw.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

extern char** environ;

namespace corvelin::test {

namespace {

using Clock = std::chrono::steady_clock;
constexpr const char* DOVECOT = "/usr/sbin/dovecot";
constexpr uid_t MAIL_UID = 65534;  // nobody
constexpr gid_t MAIL_GID = 65534;  // nogroup
constexpr std::chrono::seconds START_DEADLINE{20};
constexpr std::chrono::seconds STOP_DEADLINE{10};

int FreeLoopbackPort() {
    const int probe = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    int port = 0;
    if (probe >= 0 && bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        getsockname(probe, reinterpret_cast<sockaddr*>(&address), &size) == 0) {
        port = ntohs(address.sin_port);
    }
    if (probe >= 0) {
        close(probe);
    }
    return port;
}

int HandOver(const char* path, const struct stat*, int, FTW*) {
    return lchown(path, MAIL_UID, MAIL_GID) == 0 ? 0 : -1;
}

std::size_t WithCRLF(std::string_view text) {
    std::size_t size = text.size();
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) {
            ++size;
        }
    }
    return size;
}

}  // namespace

CDovecotServer::CDovecotServer(std::string user, std::string password)
    : m_user(std::move(user)), m_password(std::move(password)) {
    m_maildir = m_directory.PathOf("home/" + m_user + "/maildir");
    for (const char* sub : {"cur", "new", "tmp"}) {
        std::filesystem::create_directories(m_maildir + "/" + sub);
    }
    std::filesystem::create_directories(m_directory.PathOf("run"));
    std::filesystem::create_directories(m_directory.PathOf("state"));
    // mkdtemp makes the folder 0700; the server's unprivileged processes must pass through it.
    chmod(m_directory.Path().c_str(), 0755);
}

CDovecotServer::~CDovecotServer() {
    Stop();
}

bool CDovecotServer::Installed() {
    return access(DOVECOT, X_OK) == 0;
}

void CDovecotServer::AddMessage(std::string_view text) {
    ++m_added;
    const std::string name = std::to_string(1700000000 + m_added) + ".M" + std::to_string(m_added) +
                             "P1.corvelin,S=" + std::to_string(text.size()) +
                             ",W=" + std::to_string(WithCRLF(text)) + ":2,S";
    std::ofstream(m_maildir + "/cur/" + name, std::ios::binary) << text;
}

bool CDovecotServer::WriteConfiguration(int port) {
    const std::string dir = m_directory.Path();
    const std::string passwd = dir + "/passwd";
    std::ofstream(passwd) << m_user << ":{PLAIN}" << m_password << ":" << MAIL_UID << ":"
                          << MAIL_GID << "::" << dir << "/home/" << m_user << "::\n";
    chmod(passwd.c_str(), 0644);
    std::ofstream config(dir + "/dovecot.conf");
    config << "instance_name = corvelin-" << getpid() << "-" << port << "\n"
           << "base_dir = " << dir << "/run\n"
           << "state_dir = " << dir << "/state\n"
           << "log_path = " << dir << "/dovecot.log\n"
           << "protocols = pop3\nlisten = 127.0.0.1\nssl = no\n"
           << "disable_plaintext_auth = no\nauth_mechanisms = plain\n"
           << "first_valid_uid = " << MAIL_UID << "\nlast_valid_uid = " << MAIL_UID << "\n"
           << "mail_location = maildir:~/maildir\n"
           << "pop3_no_flag_updates = yes\npop3_uidl_format = %08Xu%08Xv\n"
           << "passdb {\n  driver = passwd-file\n  args = scheme=PLAIN username_format=%u "
           << passwd << "\n}\n"
           << "userdb {\n  driver = passwd-file\n  args = username_format=%u " << passwd << "\n}\n"
           << "service pop3-login {\n  inet_listener pop3 {\n    address = 127.0.0.1\n"
           << "    port = " << port << "\n  }\n  inet_listener pop3s {\n    port = 0\n  }\n}\n"
           << "service imap-login {\n  inet_listener imap {\n    port = 0\n  }\n"
           << "  inet_listener imaps {\n    port = 0\n  }\n}\n";
    return static_cast<bool>(config);
}

bool CDovecotServer::Start() {
    if (!Installed()) {
        m_error = "dovecot is not installed (Debian package dovecot-pop3d)";
        return false;
    }
    if (nftw(m_directory.PathOf("home").c_str(), HandOver, 16, FTW_PHYS) != 0) {
        m_error = "cannot hand the mail to nobody:nogroup";
        return false;
    }
    // The free port is found before Dovecot binds it; another process may take it meanwhile,
    // so a start that fails is tried again on a new port.
    for (int attempt = 0; attempt < 3; ++attempt) {
        m_port = FreeLoopbackPort();
        if (m_port > 0 && WriteConfiguration(m_port) && Launch() && WaitForGreeting()) {
            m_error.clear();
            return true;
        }
        Stop();
    }
    return false;
}

bool CDovecotServer::Launch() {
    const std::string config = m_directory.PathOf("dovecot.conf");
    std::vector<std::string> words = {"/usr/bin/timeout", "300", DOVECOT, "-F", "-c", config};
    std::vector<char*> argv;
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    const int spawned = posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        m_pid = -1;
        m_error = "cannot run " + std::string(DOVECOT);
        return false;
    }
    return true;
}

bool CDovecotServer::WaitForGreeting() {
    const auto deadline = Clock::now() + START_DEADLINE;
    while (Clock::now() < deadline) {
        if (waitpid(m_pid, nullptr, WNOHANG) == m_pid) {
            m_pid = -1;
            m_error = "dovecot ended at start; see " + m_directory.PathOf("dovecot.log");
            return false;
        }
        const int client = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<std::uint16_t>(m_port));
        char greeting[4] = {};
        if (connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
            pollfd entry{client, POLLIN, 0};
            if (poll(&entry, 1, 2000) > 0 && recv(client, greeting, 3, MSG_WAITALL) == 3) {
                close(client);
                if (std::string(greeting) == "+OK") {
                    return true;
                }
                m_error = "dovecot greeted with " + std::string(greeting);
                return false;
            }
        }
        close(client);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    m_error = "dovecot did not greet on port " + std::to_string(m_port) + " in time";
    return false;
}

void CDovecotServer::Stop() {
    if (m_pid <= 0) {
        return;
    }
    kill(m_pid, SIGTERM);
    const auto deadline = Clock::now() + STOP_DEADLINE;
    pid_t done = 0;
    while ((done = waitpid(m_pid, nullptr, WNOHANG)) == 0 && Clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (done == 0) {
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
    }
    m_pid = -1;
}

}  // namespace corvelin::test
