#include "pop3/POP3Socket.h"

bool CPOP3Socket::Connect(const char* host, int port) {
    if (!m_socket.Connect(host != nullptr ? host : "", port, nullptr)) {
        return false;
    }
    // Each command line waits for its reply: Nagle's algorithm would hold a line back until the
    // previous segment is acknowledged, which the server may delay.
    m_socket.SetNoDelay(true);
    return true;
}

int CPOP3Socket::Close() {
    if (!m_socket.IsOpen()) {
        return -1;
    }
    m_socket.Close();
    return 0;
}
