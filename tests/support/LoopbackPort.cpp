#include "tests/support/LoopbackPort.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace corvelin::test {

CLoopbackPort::CLoopbackPort(EKind kind)
    : m_socket(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // Without SO_REUSEADDR, so that no other socket can bind the number while this one holds it.
    if (m_socket < 0 || bind(m_socket, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
        (kind == EKind::Silent && listen(m_socket, 8) != 0)) {
        return;
    }
    m_port = ntohs(address.sin_port);
}

CLoopbackPort::~CLoopbackPort() {
    if (m_socket >= 0) {
        close(m_socket);
    }
}

}  // namespace corvelin::test
