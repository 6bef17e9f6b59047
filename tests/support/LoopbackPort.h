// A port on 127.0.0.1 chosen by the kernel, held by a socket of the test for its lifetime, for
// rows that need a server that is not there: bound only, it refuses connections; listening, it
// accepts them into its backlog and then says nothing, as a server that hangs. Nothing else can
// take the number meanwhile, unlike a port found free, closed and used later.
#pragma once

namespace corvelin::test {

class CLoopbackPort {
public:
    enum class EKind { Refusing, Silent };
    explicit CLoopbackPort(EKind kind);
    ~CLoopbackPort();
    CLoopbackPort(const CLoopbackPort&) = delete;
    CLoopbackPort& operator=(const CLoopbackPort&) = delete;

    // 0 when the socket could not be made.
    int Port() const { return m_port; }

private:
    int m_socket = -1;
    int m_port = 0;
};

}  // namespace corvelin::test
