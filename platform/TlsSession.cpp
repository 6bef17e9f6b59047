#include "platform/TlsSession.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>

#include <cerrno>
#include <chrono>
#include <climits>

#include "platform/LastError.h"
#include "platform/TlsSocketBio.h"

namespace corvelin {

namespace {

using Clock = std::chrono::steady_clock;

// How many time-outs the handshake may take in all, as a status reply may: a server that
// trickles its handshake cannot hold the caller for ever.
constexpr DWORD HANDSHAKE_PERIODS = 10;

bool Limited(DWORD timeoutMs) {
    return timeoutMs <= static_cast<DWORD>(INT_MAX);
}

// The address text that the certificate must name when the server was given as a literal
// ("[::1]" and "127.1" included), or "" for a host name.
std::string AddressLiteral(const std::string& server) {
    std::string bare = server;
    if (bare.size() >= 2 && bare.front() == '[' && bare.back() == ']') {
        bare = bare.substr(1, bare.size() - 2);
    }
    in6_addr ipv6{};
    if (inet_pton(AF_INET6, bare.c_str(), &ipv6) == 1) {
        return bare;
    }
    in_addr ipv4{};
    ipv4.s_addr = inet_addr(server.c_str());
    char text[INET_ADDRSTRLEN] = {};
    if (ipv4.s_addr != INADDR_NONE && inet_ntop(AF_INET, &ipv4, text, sizeof text) != nullptr) {
        return text;
    }
    return std::string();
}

// What went wrong in the handshake, in OpenSSL's words: the verification's own reason when
// the chain or the name was refused, else the reason of the first error queued.
std::string HandshakeFailure(SSL* ssl, int error) {
    if (error == SSL_ERROR_ZERO_RETURN || (error == SSL_ERROR_SYSCALL && errno == 0)) {
        return "the server closed the connection";
    }
    const unsigned long code = ERR_peek_error();
    if (ERR_GET_REASON(code) == SSL_R_CERTIFICATE_VERIFY_FAILED) {
        const long verdict = SSL_get_verify_result(ssl);
        return std::string("certificate verify failed: ") + X509_verify_cert_error_string(verdict);
    }
    if (ERR_GET_REASON(code) == SSL_R_UNEXPECTED_EOF_WHILE_READING) {
        return "the server closed the connection";
    }
    if (const char* reason = code != 0 ? ERR_reason_error_string(code) : nullptr) {
        return reason;
    }
    return error == SSL_ERROR_SYSCALL ? "the connection failed" : "TLS error";
}

}  // namespace

CTlsSession::~CTlsSession() {
    SSL_free(m_ssl);
    SSL_CTX_free(m_context);
}

bool CTlsSession::Configure(const STlsOptions& options, std::string& failure) {
    m_context = SSL_CTX_new(TLS_client_method());
    if (m_context == nullptr || SSL_CTX_set_min_proto_version(m_context, TLS1_2_VERSION) != 1) {
        failure = "TLS is not available";
        return false;
    }
    // The protocols above frame their own replies, so a peer that just closes is a close.
    SSL_CTX_set_options(m_context, SSL_OP_IGNORE_UNEXPECTED_EOF);
    if (options.verify) {
        const bool loaded =
            options.caFile.empty()
                ? SSL_CTX_set_default_verify_paths(m_context) == 1
                : SSL_CTX_load_verify_locations(m_context, options.caFile.c_str(), nullptr) == 1;
        if (!loaded) {
            failure = "cannot read the CA file " + options.caFile;
            return false;
        }
        SSL_CTX_set_verify(m_context, SSL_VERIFY_PEER, nullptr);
    }
    m_ssl = SSL_new(m_context);
    BIO* bio = m_ssl != nullptr ? NewSocketBio(m_fd) : nullptr;
    if (bio == nullptr) {
        failure = "TLS is not available";
        return false;
    }
    SSL_set_bio(m_ssl, bio, bio);
    SSL_set_mode(m_ssl, SSL_MODE_ENABLE_PARTIAL_WRITE);
    return NameTheServer(options, failure);
}

// SNI for a host name, and with verification the name or address the certificate must hold.
bool CTlsSession::NameTheServer(const STlsOptions& options, std::string& failure) {
    const std::string literal = AddressLiteral(options.serverName);
    if (literal.empty() && !options.serverName.empty()) {
        SSL_set_tlsext_host_name(m_ssl, options.serverName.c_str());
    }
    if (options.verify) {
        SSL_set_hostflags(m_ssl, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
        const bool named = literal.empty() ? SSL_set1_host(m_ssl, options.serverName.c_str()) == 1
                                           : X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(m_ssl),
                                                                           literal.c_str()) == 1;
        if (!named) {
            failure = "cannot check the name " + options.serverName;
            return false;
        }
    }
    return true;
}

bool CTlsSession::Handshake(int fd, const STlsOptions& options, DWORD timeoutMs,
                            std::string& failure) {
    m_fd = fd;
    m_timeoutMs = timeoutMs;
    const int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) {
        SetLastErrorFromErrno(errno);
        failure = "the socket cannot be switched to non-blocking mode";
        return false;
    }
    ERR_clear_error();
    if (!Configure(options, failure)) {
        WSASetLastError(WSAECONNABORTED);
        return false;
    }
    const Clock::time_point deadline =
        Limited(timeoutMs)
            ? Clock::now() + std::chrono::milliseconds(HANDSHAKE_PERIODS * std::uint64_t{timeoutMs})
            : Clock::time_point::max();
    for (;;) {
        ERR_clear_error();
        errno = 0;
        const int result = SSL_connect(m_ssl);
        if (result == 1) {
            return true;
        }
        const int error = SSL_get_error(m_ssl, result);
        if (error != SSL_ERROR_WANT_READ && error != SSL_ERROR_WANT_WRITE) {
            failure = HandshakeFailure(m_ssl, error);
            WSASetLastError(WSAECONNABORTED);
            return false;
        }
        if (Clock::now() > deadline) {
            WSASetLastError(WSAETIMEDOUT);
        }
        if (Clock::now() > deadline || !WaitFor(error, timeoutMs)) {
            failure = WSAGetLastError() == WSAETIMEDOUT ? "timed out" : "the connection failed";
            return false;
        }
    }
}

// Waits for the socket event that OpenSSL asked for, at most timeoutMs. False with 10060 when
// none came, or with the poll's error.
bool CTlsSession::WaitFor(int sslError, DWORD timeoutMs) {
    const short events = sslError == SSL_ERROR_WANT_WRITE ? POLLOUT : POLLIN;
    const Clock::time_point deadline =
        Clock::now() + std::chrono::milliseconds(Limited(timeoutMs) ? timeoutMs : 0);
    pollfd entry{m_fd, events, 0};
    for (;;) {
        int wait = -1;
        if (Limited(timeoutMs)) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
            wait = left.count() > 0 ? static_cast<int>(left.count()) : 0;
        }
        const int ready = poll(&entry, 1, wait);
        if (ready > 0) {
            return true;
        }
        if (ready == 0) {
            WSASetLastError(WSAETIMEDOUT);
            return false;
        }
        if (errno != EINTR) {
            SetLastErrorFromErrno(errno);
            return false;
        }
    }
}

// Peeking makes OpenSSL read and open whole records: a socket that holds only part of one, or
// a record without data for us (a session ticket), is not yet readable.
bool CTlsSession::WaitReadable(DWORD timeoutMs, bool& readable) {
    const Clock::time_point deadline =
        Clock::now() + std::chrono::milliseconds(Limited(timeoutMs) ? timeoutMs : INT_MAX);
    for (;;) {
        char probe = 0;
        std::size_t peeked = 0;
        ERR_clear_error();
        const int result = SSL_peek_ex(m_ssl, &probe, 1, &peeked);
        const int error = result == 1 ? SSL_ERROR_NONE : SSL_get_error(m_ssl, result);
        if (error != SSL_ERROR_WANT_READ && error != SSL_ERROR_WANT_WRITE) {
            readable = true;  // data, or a close or error that Receive reports
            return true;
        }
        // No data within the wait is no failure: the last error stays as it was.
        const int before = WSAGetLastError();
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0 || !WaitFor(error, static_cast<DWORD>(left.count()))) {
            if (left.count() > 0 && WSAGetLastError() != WSAETIMEDOUT) {
                return false;
            }
            WSASetLastError(before);
            readable = false;
            return true;
        }
    }
}

long CTlsSession::Receive(void* buffer, std::size_t capacity) {
    for (;;) {
        std::size_t received = 0;
        ERR_clear_error();
        errno = 0;
        const int result = SSL_read_ex(m_ssl, buffer, capacity, &received);
        if (result == 1) {
            return static_cast<long>(received);
        }
        const int error = SSL_get_error(m_ssl, result);
        if (error == SSL_ERROR_ZERO_RETURN) {
            return 0;
        }
        if (error != SSL_ERROR_WANT_READ && error != SSL_ERROR_WANT_WRITE) {
            return Fail(error);
        }
        if (!WaitFor(error, m_timeoutMs)) {
            return -1;
        }
    }
}

bool CTlsSession::SendAll(const void* data, std::size_t length) {
    const char* next = static_cast<const char*>(data);
    while (length > 0) {
        std::size_t sent = 0;
        ERR_clear_error();
        errno = 0;
        const int result = SSL_write_ex(m_ssl, next, length, &sent);
        if (result == 1) {
            next += sent;
            length -= sent;
            continue;
        }
        const int error = SSL_get_error(m_ssl, result);
        if (error != SSL_ERROR_WANT_READ && error != SSL_ERROR_WANT_WRITE) {
            Fail(error);
            return false;
        }
        // Partial writes are on, so a wait always follows progress or none: the time-out
        // counts from the last progress.
        if (!WaitFor(error, m_timeoutMs)) {
            return false;
        }
    }
    return true;
}

// The socket's own error when there is one; a TLS error otherwise.
long CTlsSession::Fail(int error) {
    if (error == SSL_ERROR_SYSCALL && errno != 0) {
        SetLastErrorFromErrno(errno);
    } else if (error == SSL_ERROR_SYSCALL) {
        WSASetLastError(WSAECONNRESET);
    } else {
        WSASetLastError(WSAECONNABORTED);
    }
    return -1;
}

void CTlsSession::Shutdown() {
    if (m_ssl != nullptr && SSL_is_init_finished(m_ssl)) {
        ERR_clear_error();
        SSL_shutdown(m_ssl);
    }
    ERR_clear_error();
}

std::string CTlsSession::Info() const {
    if (m_ssl == nullptr || !SSL_is_init_finished(m_ssl)) {
        return std::string();
    }
    std::string info = std::string(SSL_get_version(m_ssl)) + "; " + SSL_get_cipher_name(m_ssl);
    X509* certificate = SSL_get1_peer_certificate(m_ssl);
    BIO* text = BIO_new(BIO_s_mem());
    if (certificate != nullptr && text != nullptr &&
        X509_NAME_print_ex(text, X509_get_subject_name(certificate), 0, XN_FLAG_RFC2253) >= 0) {
        char* bytes = nullptr;
        const long size = BIO_get_mem_data(text, &bytes);
        info += "; " + std::string(bytes, static_cast<std::size_t>(size));
    }
    BIO_free(text);
    X509_free(certificate);
    return info;
}

}  // namespace corvelin
