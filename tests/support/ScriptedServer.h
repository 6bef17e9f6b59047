// A loopback server for protocol tests that plays a script against one client connection (or a
// few in a row) on its own thread and records every byte the client sent.
//
// It listens on 127.0.0.1 on a free port from construction on. The script is built first, then
// Start runs it: lines the client must send are read and compared (a mismatch is noted, and the
// script goes on), replies are written whole, in chosen chunks or byte by byte, and the server
// can stay silent or close. After the last step it keeps reading until the client closes. Every
// wait has a deadline, so a client that hangs cannot hang the test.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace corvelin::test {

class CScriptedServer {
public:
    CScriptedServer();
    // Finishes the script if the test did not.
    ~CScriptedServer();
    CScriptedServer(const CScriptedServer&) = delete;
    CScriptedServer& operator=(const CScriptedServer&) = delete;

    // Script steps, in the order they run.
    CScriptedServer& Send(std::string bytes);
    // Writes each chunk with its own write call, pausing gapMs between chunks so that the
    // client sees them in separate reads.
    CScriptedServer& SendChunks(std::vector<std::string> chunks, int gapMs = 30);
    // A POP3 multi-line reply (RFC 1939 §3): the status line, then data with a period added to
    // every line that begins with one, then the end-of-data line, in chunks of chunkBytes
    // (0: one write), gapMs apart.
    CScriptedServer& SendMultiLine(std::string status, std::string data, std::size_t chunkBytes = 0,
                                   int gapMs = 30);
    // Writes one byte at a time, gapMs apart.
    CScriptedServer& Trickle(std::string bytes, int gapMs);
    // Reads one client line through its CR LF and compares it with line (CR LF included).
    CScriptedServer& Expect(std::string line);
    // Reads the client's data through the end-of-data line "\r\n.\r\n" and compares it with
    // data (the end-of-data line included); with no argument only reads it.
    CScriptedServer& ExpectData(std::string data = std::string());
    CScriptedServer& Silence(int ms);
    // Notes a problem when the client sends anything more within ms (or already has, beyond
    // what the steps before read): for a client that must wait for a reply. What it sends is
    // kept for the next steps.
    CScriptedServer& ExpectQuiet(int ms);
    // Says nothing until the client closes, for at most ms: a client that must give up by
    // itself is seen to end as soon as it does. What the client sends meanwhile is recorded.
    CScriptedServer& Hold(int ms);
    CScriptedServer& Close();
    // Closes the current connection and accepts the next one.
    CScriptedServer& NextConnection();

    int Port() const { return m_port; }
    void Start();
    // Waits (bounded) for the script to end and the client to close; returns everything the
    // clients sent, all connections joined.
    std::string Finish();
    // What went differently from the script; empty when the client followed it.
    const std::vector<std::string>& Problems() const { return m_problems; }
    int Connections() const { return m_connections; }
    // Whether a client has connected and not yet been accepted (only before Start).
    bool HasPendingConnection() const;
    // Connects clients of its own until the accept queue is full, so that the system drops the
    // next client's handshake and that client's connect hangs, as against a host that drops
    // packets. For a server that is never started; false when the queue never filled.
    bool FillAcceptQueue();

    static constexpr std::chrono::milliseconds DEADLINE{10000};

private:
    using Step = std::function<bool()>;

    void Run();
    bool Accept();
    bool WriteAll(const std::string& bytes);
    bool ReadUntil(const std::string& marker, std::string& taken);
    bool ReadMore(std::chrono::steady_clock::time_point deadline);
    void DrainUntilClosed();
    void CloseClient();
    void Note(std::string problem) { m_problems.push_back(std::move(problem)); }

    int m_listener = -1;
    int m_client = -1;
    int m_port = 0;
    int m_connections = 0;
    std::vector<Step> m_steps;
    std::string m_pending;
    std::string m_transcript;
    std::vector<std::string> m_problems;
    std::vector<int> m_fillers;  // the clients of FillAcceptQueue
    std::thread m_thread;
};

}  // namespace corvelin::test
