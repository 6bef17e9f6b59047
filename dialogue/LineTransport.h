// The transport of one line-protocol connection, shared by the protocol clients: connect to
// every address of the server within the time-out, send always under the time-out, upgrade to
// TLS mid-dialogue (STARTTLS, STLS) or from the first byte, the TLS info of the connection,
// close; and the reply reader that takes its bytes from it. A client keeps only its commands,
// its framers and its judgement of the replies.
//
// Every connect starts afresh from the settings it is given: the bytes an earlier connection
// left unread are dropped and its TLS info is cleared, so nothing of an old connection speaks
// for a new one. An optional trace (CLineTrace) sees every line sent and received.
//
// Failures leave a Windows Sockets error number in the thread's last error: 10022 for a host
// that does not resolve (or holds a zero byte), 10060 for a time-out, the socket's own
// otherwise; a failing TLS step also says why in words.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "dialogue/ByteSource.h"
#include "dialogue/LineTrace.h"
#include "dialogue/ReplyReader.h"
#include "dialogue/TickSource.h"
#include "dialogue/TransportSettings.h"
#include "platform/Transport.h"
#include "platform/Types.h"

class CLineTransport : public CByteSource {
public:
    // A stretch of the bytes sent that the trace must not show.
    struct SHidden {
        std::size_t offset = 0;
        std::size_t length = 0;
    };
    // The longest piece of a line handed to the trace: a longer line goes in pieces this long.
    static constexpr std::size_t TRACE_LINE_BYTES = 4096;

    explicit CLineTransport(CTickSource& ticks = CTickSource::System()) : m_reader(*this, ticks) {}
    ~CLineTransport() override = default;
    CLineTransport(const CLineTransport&) = delete;
    CLineTransport& operator=(const CLineTransport&) = delete;

    // Closes an open connection, then connects to host (an IPv4 or IPv6 literal, or a name
    // whose addresses are tried in the resolver's order) on the low 16 bits of port, all within
    // settings.WaitMs(), each attempt bound to localAddress's address of its family when one is
    // given. With SECURITY_IMPLICIT the TLS handshake follows at once. False with failure empty
    // for a connect that fails (the last error says why), or naming the reason of a failed
    // handshake (the connection is then closed).
    bool Connect(std::string_view host, int port, const STransportSettings& settings,
                 std::string& failure, std::string_view localAddress = {});
    // TLS over the connection from here on, after the server agreed to the upgrade: the bytes
    // that followed its answer came in clear text and are dropped unread. False with failure
    // saying why; the connection is then fit only for Close.
    bool StartTls(std::string& failure);

    // Writes the whole buffer within the time-out (a peer that takes nothing for that long
    // fails it with 10060); hidden stretches are shown to the trace as "<hidden>". more lets a
    // plain socket join these bytes with the next ones (a message's data in pieces).
    bool Send(std::string_view bytes, std::span<const SHidden> hidden = {}, bool more = false);
    // As Send, for bytes whose every byte is secret.
    bool SendSecret(std::string_view bytes);

    // Protocol version, cipher and the server certificate's subject of this connection once it
    // is secure; "" before, over clear text, and after the next Connect starts.
    const std::string& TlsInfo() const { return m_tlsInfo; }
    bool IsSecure() const { return m_socket.IsSecure(); }
    bool IsOpen() const { return m_socket.IsOpen(); }
    // Says goodbye to a TLS peer, closes the socket, and drops the bytes not yet read.
    void Close();

    // The reader of this connection's replies.
    CReplyReader& Reader() { return m_reader; }
    // The observer of the lines, or null for none; it must outlive its use.
    void SetTrace(CLineTrace* trace) { m_trace = trace; }
    // Replaces the time-out of the waits (sends, handshakes) of the open connection.
    void SetTimeout(const STransportSettings& settings);

    // CByteSource, for the reader.
    bool WaitReadable(DWORD timeoutMs, bool& readable) override {
        return m_socket.WaitReadable(timeoutMs, readable);
    }
    long Receive(void* buffer, std::size_t capacity) override;

private:
    bool Tracing() const { return m_trace != nullptr && m_trace->IsActive(); }
    void TraceSent(std::string_view bytes, std::span<const SHidden> hidden);
    void TraceReceived(std::string_view bytes);
    void TraceLines(CLineTrace::Direction direction, std::string& partial, std::string_view bytes);

    corvelin::CTransport m_socket;
    CReplyReader m_reader;
    std::string m_server;
    std::string m_localAddress;
    STransportSettings m_settings;
    std::string m_tlsInfo;
    CLineTrace* m_trace = nullptr;
    std::string m_sentPartial;
    std::string m_receivedPartial;
};
