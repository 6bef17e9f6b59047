// A port on 127.0.0.1 chosen by the kernel, held by a socket of the test for its lifetime:
// bound only, it refuses connections (nothing else can take it meanwhile); listening, it
// accepts them into its backlog and then says nothing, as a server that hangs.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace corvelin::test {

class CLoopbackPort {
public:
    enum class EKind { Refusing, Silent };
    explicit CLoopbackPort(EKind kind) : m_socket(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        bind(m_socket, reinterpret_cast<sockaddr*>(&address), length);
        getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
        if (kind == EKind::Silent) {
            listen(m_socket, 8);
        }
    }
    ~CLoopbackPort() { close(m_socket); }
    CLoopbackPort(const CLoopbackPort&) = delete;
    CLoopbackPort& operator=(const CLoopbackPort&) = delete;
    int Port() const { return m_port; }

private:
    int m_socket = -1;
    int m_port = 0;
};

}  // namespace corvelin::test
