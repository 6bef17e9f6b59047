// A loopback server for one client on its own thread that speaks clear text first and TLS after
// (as a server does for STARTTLS or STLS), for dialogues that no real server produces: the
// clear-text steps run on the accepted socket, then the handshake with the given certificate,
// then the secure steps. It listens on 127.0.0.1 on a free port from construction on; every
// wait has a deadline, and the destructor waits (bounded) for the thread.
#pragma once

#include <functional>
#include <string>
#include <thread>

typedef struct ssl_st SSL;
typedef struct ssl_ctx_st SSL_CTX;

namespace corvelin::test {

// One side of the dialogue: lines the client must send are read through their CR LF and
// compared, replies are written whole. Each call is false once the dialogue went wrong.
class CPeerLines {
public:
    virtual ~CPeerLines() = default;
    bool Expect(const std::string& line);
    virtual bool Send(const std::string& bytes) = 0;

protected:
    // At most capacity bytes into buffer: the count, or 0 when the peer closed or went silent.
    virtual long Read(char* buffer, int capacity) = 0;

private:
    std::string m_pending;
};

class CStartTlsPeer {
public:
    using Steps = std::function<bool(CPeerLines&)>;
    CStartTlsPeer(const std::string& certificate, const std::string& key, Steps clear,
                  Steps secure);
    ~CStartTlsPeer();
    CStartTlsPeer(const CStartTlsPeer&) = delete;
    CStartTlsPeer& operator=(const CStartTlsPeer&) = delete;

    int Port() const { return m_port; }
    // Whether every step went as scripted, the handshake included (after the thread ended).
    bool Followed();

private:
    void Serve(const Steps& clear, const Steps& secure);

    int m_listener = -1;
    int m_port = 0;
    SSL_CTX* m_context = nullptr;
    bool m_followed = false;
    std::thread m_thread;
};

}  // namespace corvelin::test
