/*
 * Plays the server side of a scripted dialogue on one loopback connection. The constructor opens
 * the listening socket and loads the certificate into the TLS context before it starts the thread,
 * so the port is known at once and Serve finds both ready. Serve hands the scripted steps a line
 * reader over the plain socket first and one over TLS after the handshake. Followed joins the
 * thread before it reads the outcome, which is why the flag needs no lock.
 */
#include "tests/support/StartTlsPeer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <utility>

namespace corvelin::test {

namespace {

// Limits a single wait, not the whole dialogue: the time starts anew with each poll or receive.
constexpr int DEADLINE_MS = 10000;

class CClearLines : public CPeerLines {
public:
    explicit CClearLines(int fd) : m_fd(fd) {}
    bool Send(const std::string& bytes) override {
        // MSG_NOSIGNAL makes a write to a closed connection return an error instead of raising
        // SIGPIPE. A partial write counts as failure too.
        return send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) ==
               static_cast<ssize_t>(bytes.size());
    }

protected:
    long Read(char* buffer, int capacity) override {
        pollfd entry{m_fd, POLLIN, 0};
        // A time-out (0) and a poll error (-1) both become 0, which Expect takes as the end of the
        // dialogue.
        if (poll(&entry, 1, DEADLINE_MS) <= 0) {
            return 0;
        }
        return recv(m_fd, buffer, static_cast<std::size_t>(capacity), 0);
    }

private:
    int m_fd;
};

// The socket has a receive time-out, so a silent client ends SSL_read too.
class CSecureLines : public CPeerLines {
public:
    explicit CSecureLines(SSL* ssl) : m_ssl(ssl) {}
    bool Send(const std::string& bytes) override {
        return SSL_write(m_ssl, bytes.data(), static_cast<int>(bytes.size())) ==
               static_cast<int>(bytes.size());
    }

protected:
    long Read(char* buffer, int capacity) override {
        const int count = SSL_read(m_ssl, buffer, capacity);
        return count > 0 ? count : 0;
    }

private:
    SSL* m_ssl;
};

}  // namespace

// The line passed in must carry its own CR LF, since the received one is compared with it. A read
// may bring several lines or part of one, so the rest waits in m_pending: from "A\r\nB\r\n" the
// first call takes "A\r\n" and leaves "B\r\n". A line that does not match is consumed as well.
bool CPeerLines::Expect(const std::string& line) {
    for (;;) {
        const std::size_t end = m_pending.find("\r\n");
        if (end != std::string::npos) {
            const std::string got = m_pending.substr(0, end + 2);
            m_pending.erase(0, end + 2);
            return got == line;
        }
        char buffer[4096];
        const long count = Read(buffer, sizeof buffer);
        if (count <= 0) {
            return false;
        }
        m_pending.append(buffer, static_cast<std::size_t>(count));
    }
}

CStartTlsPeer::CStartTlsPeer(const std::string& certificate, const std::string& key, Steps clear,
                             Steps secure) {
    m_listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in self{};
    self.sin_family = AF_INET;
    self.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof self;
    // The zeroed address asks for port 0, so the system picks a free one; getsockname then reads
    // back which.
    bind(m_listener, reinterpret_cast<sockaddr*>(&self), sizeof self);
    listen(m_listener, 1);
    getsockname(m_listener, reinterpret_cast<sockaddr*>(&self), &size);
    m_port = ntohs(self.sin_port);
    m_context = SSL_CTX_new(TLS_server_method());
    SSL_CTX_use_certificate_file(m_context, certificate.c_str(), SSL_FILETYPE_PEM);
    SSL_CTX_use_PrivateKey_file(m_context, key.c_str(), SSL_FILETYPE_PEM);
    m_thread = std::thread(
        [this, clear = std::move(clear), secure = std::move(secure)] { Serve(clear, secure); });
}

CStartTlsPeer::~CStartTlsPeer() {
    // The thread uses the context and the listener, so it must have ended before they are
    // released.
    Followed();
    SSL_CTX_free(m_context);
    close(m_listener);
}

bool CStartTlsPeer::Followed() {
    // After the first join the thread is no longer joinable, so a test may call this and the
    // destructor may call it again.
    if (m_thread.joinable()) {
        m_thread.join();
    }
    return m_followed;
}

void CStartTlsPeer::Serve(const Steps& clear, const Steps& secure) {
    pollfd entry{m_listener, POLLIN, 0};
    if (poll(&entry, 1, DEADLINE_MS) <= 0) {
        return;
    }
    const int client = accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
    timeval limit{DEADLINE_MS / 1000, 0};
    setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    CClearLines plain(client);
    // When the clear steps fail, no handshake is tried and m_followed keeps its initial false.
    if (clear(plain)) {
        SSL* ssl = SSL_new(m_context);
        SSL_set_fd(ssl, client);
        CSecureLines lines(ssl);
        m_followed = SSL_accept(ssl) == 1 && secure(lines);
        // No closing alert: the client may have gone, and a write to its closed socket would
        // raise SIGPIPE in the test.
        SSL_free(ssl);
    }
    close(client);
}

}  // namespace corvelin::test
