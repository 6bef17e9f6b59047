/*
 * Routes sends, receives and waits to the TLS session if there is one, and to the plain socket
 * otherwise. StartTls creates that session over the open socket's descriptor. Close ends both, and
 * the destructor relies on it.
 */
#include "platform/Transport.h"

#include "platform/LastError.h"

namespace corvelin {

CTransport::CTransport() = default;

CTransport::~CTransport() {
    Close();
}

bool CTransport::StartTls(const STlsOptions& options, DWORD timeoutMs, std::string& failure) {
    if (!m_socket.IsOpen()) {
        WSASetLastError(WSAENOTSOCK);
        failure = "the connection is closed";
        return false;
    }
    // Stored before the handshake and kept if that fails, so a later send cannot fall back to
    // clear text on this connection.
    m_tls = std::make_unique<CTlsSession>();
    return m_tls->Handshake(m_socket.Handle(), options, timeoutMs, failure);
}

std::string CTransport::TlsInfo() const {
    return m_tls != nullptr ? m_tls->Info() : std::string();
}

bool CTransport::SendAll(const void* data, std::size_t length, bool more) {
    if (m_tls != nullptr) {
        return m_tls->SendAll(data, length);
    }
    return m_socket.SendAll(data, length, more);
}

long CTransport::Receive(void* buffer, std::size_t capacity) {
    return m_tls != nullptr ? m_tls->Receive(buffer, capacity) : m_socket.Receive(buffer, capacity);
}

bool CTransport::WaitReadable(DWORD timeoutMs, bool& readable) {
    if (m_tls != nullptr && m_socket.IsOpen()) {
        return m_tls->WaitReadable(timeoutMs, readable);
    }
    return m_socket.WaitReadable(timeoutMs, readable);
}

void CTransport::Close() {
    if (m_tls != nullptr) {
        // The closing alert travels over the descriptor, so it has to go out before the socket
        // closes.
        m_tls->Shutdown();
        m_tls.reset();
    }
    m_socket.Close();
}

}  // namespace corvelin
