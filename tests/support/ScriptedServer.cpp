/*
 * Plays a server's side of a dialogue: the script methods only append closures to m_steps, and the
 * thread made by Start accepts a client, runs them in order, then reads on until the client
 * closes. Bytes received enter through ReadMore, which adds them to m_transcript, the full record,
 * and to m_pending, from which the reading steps take their share. A step that returns false ends
 * the script, while a mere mismatch is noted and the script goes on. No lock guards this state, so
 * the script must be complete before Start, and the problems are read after Finish has joined the
 * thread.
 */
#include "tests/support/ScriptedServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <stdexcept>

namespace corvelin::test {

namespace {

using Clock = std::chrono::steady_clock;

// Never negative, because poll takes a negative time-out as no limit at all.
int RemainingMs(Clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

std::string Printable(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\r') {
            out += "\\r";
        } else if (c == '\n') {
            out += "\\n";
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace

CScriptedServer::CScriptedServer() {
    m_listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t size = sizeof address;
    // The order matters: bind makes the kernel choose a number for port 0, and getsockname can
    // read it only then. Once listen has succeeded a client can connect even before Start; it
    // waits in the backlog until Accept.
    if (m_listener < 0 ||
        bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(m_listener, 8) != 0 ||
        getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        throw std::runtime_error("scripted server cannot listen on 127.0.0.1");
    }
    m_port = ntohs(address.sin_port);
}

CScriptedServer::~CScriptedServer() {
    // The thread uses m_listener and must end before that is closed; destroying a std::thread
    // still joinable would also terminate the program.
    Finish();
    for (int filler : m_fillers) {
        close(filler);
    }
    if (m_listener >= 0) {
        close(m_listener);
    }
}

// Loopback handshakes complete at once while the queue has room; the first one that does not
// complete within 200 ms found it full.
bool CScriptedServer::FillAcceptQueue() {
    for (int i = 0; i < 256; ++i) {
        int client = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (client < 0) {
            return false;
        }
        // Stored before connect, so that the destructor closes it whichever way this method
        // returns.
        m_fillers.push_back(client);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<std::uint16_t>(m_port));
        if (connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
            continue;
        }
        if (errno != EINPROGRESS) {
            return false;
        }
        pollfd entry{client, POLLOUT, 0};
        if (poll(&entry, 1, 200) == 0) {
            return true;
        }
    }
    return false;
}

CScriptedServer& CScriptedServer::Send(std::string bytes) {
    // The closure holds its own copy of bytes, since it runs later and on another thread.
    m_steps.push_back([this, bytes] { return WriteAll(bytes); });
    return *this;
}

CScriptedServer& CScriptedServer::SendChunks(std::vector<std::string> chunks, int gapMs) {
    m_steps.push_back([this, chunks, gapMs] {
        for (std::size_t i = 0; i < chunks.size(); ++i) {
            if (i > 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(gapMs));
            }
            if (!WriteAll(chunks[i])) {
                return false;
            }
        }
        return true;
    });
    return *this;
}

CScriptedServer& CScriptedServer::SendMultiLine(std::string status, std::string data,
                                                std::size_t chunkBytes, int gapMs) {
    std::string reply = status + "\r\n";
    // True at the start, so a period that is the very first byte is doubled too: ".a\r\n.b"
    // becomes "..a\r\n..b".
    bool lineStart = true;
    for (char c : data) {
        if (lineStart && c == '.') {
            reply += '.';
        }
        reply += c;
        lineStart = c == '\n';
    }
    // The line end added here closes the last line of data: "a" goes out as "a\r\n.\r\n". Data
    // that already ends in CR LF therefore shows the client one more, empty line. Empty data gets
    // no line at all.
    reply += data.empty() ? ".\r\n" : "\r\n.\r\n";
    if (chunkBytes == 0) {
        return Send(std::move(reply));
    }
    std::vector<std::string> chunks;
    // substr shortens the last piece: 10 bytes in chunks of 4 go out as 4, 4 and 2.
    for (std::size_t at = 0; at < reply.size(); at += chunkBytes) {
        chunks.push_back(reply.substr(at, chunkBytes));
    }
    return SendChunks(std::move(chunks), gapMs);
}

CScriptedServer& CScriptedServer::Trickle(std::string bytes, int gapMs) {
    std::vector<std::string> chunks;
    for (char c : bytes) {
        chunks.emplace_back(1, c);
    }
    return SendChunks(std::move(chunks), gapMs);
}

CScriptedServer& CScriptedServer::Expect(std::string line) {
    m_steps.push_back([this, line] {
        std::string taken;
        bool complete = ReadUntil("\r\n", taken);
        // Input cut short by a close or the deadline is compared as well, so the note shows how
        // far the client came.
        if (taken != line) {
            Note("expected \"" + Printable(line) + "\", got \"" + Printable(taken) + "\"");
        }
        return complete;
    });
    return *this;
}

CScriptedServer& CScriptedServer::ExpectData(std::string data) {
    m_steps.push_back([this, data] {
        std::string taken;
        bool complete = ReadUntil("\r\n.\r\n", taken);
        if (!complete) {
            Note("the data did not end with the end-of-data line: \"" + Printable(taken) + "\"");
        } else if (!data.empty() && taken != data) {
            Note("expected data \"" + Printable(data) + "\", got \"" + Printable(taken) + "\"");
        }
        return complete;
    });
    return *this;
}

CScriptedServer& CScriptedServer::Silence(int ms) {
    m_steps.push_back([ms] {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        return true;
    });
    return *this;
}

CScriptedServer& CScriptedServer::ExpectQuiet(int ms) {
    m_steps.push_back([this, ms] {
        const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(ms);
        // Stops at the first input, at a close or when ms have passed; the step succeeds in each
        // case.
        while (m_pending.empty() && ReadMore(deadline)) {
        }
        if (!m_pending.empty()) {
            Note("the client sent \"" + m_pending + "\" before it was answered");
        }
        return true;
    });
    return *this;
}

CScriptedServer& CScriptedServer::Hold(int ms) {
    m_steps.push_back([this, ms] {
        const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(ms);
        while (ReadMore(deadline)) {
        }
        return true;
    });
    return *this;
}

CScriptedServer& CScriptedServer::Close() {
    m_steps.push_back([this] {
        // Later reads then end at once, as m_client is -1, but NextConnection can still follow.
        CloseClient();
        return true;
    });
    return *this;
}

CScriptedServer& CScriptedServer::NextConnection() {
    m_steps.push_back([this] {
        // Reading to the client's close first gets its last bytes into the transcript.
        DrainUntilClosed();
        CloseClient();
        return Accept();
    });
    return *this;
}

void CScriptedServer::Start() {
    m_thread = std::thread([this] { Run(); });
}

std::string CScriptedServer::Finish() {
    // Not joinable when Start was never called or the thread is already joined, so a second call
    // just returns the transcript.
    if (m_thread.joinable()) {
        m_thread.join();
    }
    return m_transcript;
}

bool CScriptedServer::HasPendingConnection() const {
    pollfd entry{m_listener, POLLIN, 0};
    return poll(&entry, 1, 0) > 0;
}

void CScriptedServer::Run() {
    if (!Accept()) {
        return;
    }
    for (std::size_t i = 0; i < m_steps.size(); ++i) {
        if (!m_steps[i]()) {
            Note("the script stopped at step " + std::to_string(i + 1));
            break;
        }
    }
    // Runs after a failed step too, so the transcript still gets what the client sends afterwards.
    DrainUntilClosed();
    CloseClient();
}

bool CScriptedServer::Accept() {
    pollfd entry{m_listener, POLLIN, 0};
    // Waiting in poll bounds the wait; accept4 alone would block for as long as no client came.
    if (poll(&entry, 1, static_cast<int>(DEADLINE.count())) <= 0) {
        Note("no client connected");
        return false;
    }
    m_client = accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (m_client < 0) {
        Note("accept failed");
        return false;
    }
    // Scripted replies go out as written; Nagle's algorithm would merge and delay them.
    int on = 1;
    setsockopt(m_client, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    ++m_connections;
    // Input left from the previous connection must not satisfy a step of this one. The transcript
    // is kept.
    m_pending.clear();
    return true;
}

bool CScriptedServer::WriteAll(const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        // Without MSG_NOSIGNAL, writing to a connection the client has closed would raise SIGPIPE
        // and could end the whole test program. send may also take only part of the bytes, hence
        // the loop.
        ssize_t sent = send(m_client, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) {
            continue;
        }
        if (sent <= 0) {
            Note("the client went away before the server's reply \"" + Printable(bytes) + "\"");
            return false;
        }
        done += static_cast<std::size_t>(sent);
    }
    return true;
}

bool CScriptedServer::ReadUntil(const std::string& marker, std::string& taken) {
    // One deadline covers the whole read, so a client sending single bytes cannot extend it.
    auto deadline = Clock::now() + DEADLINE;
    std::size_t at = std::string::npos;
    // Searches all pending input each time, as a marker may arrive split over two reads. Input
    // beyond it stays: from "A\r\nB\r\n" the first call takes "A\r\n" and the next "B\r\n".
    while ((at = m_pending.find(marker)) == std::string::npos) {
        if (!ReadMore(deadline)) {
            taken = m_pending;
            m_pending.clear();
            return false;
        }
    }
    taken = m_pending.substr(0, at + marker.size());
    m_pending.erase(0, at + marker.size());
    return true;
}

// Reads what the client has sent, into the transcript and the pending input. False when the
// client closed, the connection failed or the deadline passed.
bool CScriptedServer::ReadMore(Clock::time_point deadline) {
    if (m_client < 0) {
        return false;
    }
    pollfd entry{m_client, POLLIN, 0};
    int ready = poll(&entry, 1, RemainingMs(deadline));
    if (ready < 0 && errno == EINTR) {
        // A signal cut the wait short: true here means try again, not that bytes arrived, so
        // callers check m_pending themselves.
        return Clock::now() < deadline;
    }
    if (ready <= 0) {
        return false;
    }
    char buffer[16384];
    ssize_t count = recv(m_client, buffer, sizeof buffer, 0);
    if (count <= 0) {
        return false;
    }
    m_transcript.append(buffer, static_cast<std::size_t>(count));
    m_pending.append(buffer, static_cast<std::size_t>(count));
    return true;
}

void CScriptedServer::DrainUntilClosed() {
    auto deadline = Clock::now() + DEADLINE;
    while (ReadMore(deadline)) {
    }
    // ReadMore gives false for a close and for a time-out alike; the clock tells them apart.
    if (m_client >= 0 && Clock::now() >= deadline) {
        Note("the client did not close the connection");
    }
}

void CScriptedServer::CloseClient() {
    if (m_client >= 0) {
        close(m_client);
        // Marks the socket as closed, so a second call cannot close a descriptor number that has
        // since been reused.
        m_client = -1;
    }
}

}  // namespace corvelin::test
