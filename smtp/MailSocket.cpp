#include "smtp/MailSocket.h"

bool CMailSocket::Connect(const char* host, int port, const char* localAddress, DWORD timeoutMs) {
    if (!m_socket.Connect(host, port, localAddress, timeoutMs)) {
        return false;
    }
    // Command lines are small and each waits for its reply: Nagle's algorithm would hold a
    // line back until the previous segment is acknowledged, which the server may delay.
    m_socket.SetNoDelay(true);
    return true;
}
