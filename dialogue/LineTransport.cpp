#include "dialogue/LineTransport.h"

#include <algorithm>

#include "platform/LastError.h"

bool CLineTransport::Connect(std::string_view host, int port, const STransportSettings& settings,
                             std::string& failure, std::string_view localAddress) {
    Close();
    failure.clear();
    m_settings = settings;
    m_server.assign(host);
    m_localAddress.assign(localAddress);
    // A name is handed on as a C string: one holding a zero byte would connect to its first
    // part, so it fails as a name that does not resolve.
    if (m_server.find('\0') != std::string::npos || !m_socket.Create()) {
        if (m_server.find('\0') != std::string::npos) {
            WSASetLastError(WSAEINVAL);
        }
        return false;
    }
    if (!m_socket.Connect(m_server.c_str(), port,
                          m_localAddress.empty() ? nullptr : m_localAddress.c_str(),
                          settings.WaitMs())) {
        m_socket.Close();
        return false;
    }
    // Each command line waits for its reply: Nagle's algorithm would hold a line back until the
    // previous segment is acknowledged, which the server may delay.
    m_socket.SetNoDelay(true);
    m_socket.SetSendTimeout(settings.WaitMs());
    if (settings.security == STransportSettings::SECURITY_IMPLICIT) {
        return StartTls(failure);
    }
    return true;
}

bool CLineTransport::StartTls(std::string& failure) {
    m_reader.Discard();
    m_receivedPartial.clear();
    corvelin::STlsOptions options;
    options.serverName = m_server;
    options.verify = m_settings.verifyServer;
    options.caFile = m_settings.caFile;
    if (!m_socket.StartTls(options, m_settings.WaitMs(), failure)) {
        const int error = WSAGetLastError();
        m_socket.Close();
        WSASetLastError(error);
        return false;
    }
    m_tlsInfo = m_socket.TlsInfo();
    return true;
}

void CLineTransport::SetTimeout(const STransportSettings& settings) {
    m_settings.timeoutMs = settings.timeoutMs;
    m_socket.SetSendTimeout(m_settings.WaitMs());
}

bool CLineTransport::Send(std::string_view bytes, std::span<const SHidden> hidden, bool more) {
    if (Tracing()) {
        TraceSent(bytes, hidden);
    }
    return m_socket.SendAll(bytes.data(), bytes.size(), more);
}

bool CLineTransport::SendSecret(std::string_view bytes) {
    // The line end stays visible, so that the trace still shows one line per line.
    std::size_t secret = bytes.size();
    if (secret >= 2 && bytes.substr(secret - 2) == "\r\n") {
        secret -= 2;
    }
    const SHidden all[] = {{0, secret}};
    return Send(bytes, all);
}

long CLineTransport::Receive(void* buffer, std::size_t capacity) {
    const long count = m_socket.Receive(buffer, capacity);
    if (count > 0 && Tracing()) {
        TraceReceived(
            std::string_view(static_cast<const char*>(buffer), static_cast<std::size_t>(count)));
    }
    return count;
}

void CLineTransport::Close() {
    m_socket.Close();
    m_reader.Discard();
    m_tlsInfo.clear();
    m_sentPartial.clear();
    m_receivedPartial.clear();
}

void CLineTransport::TraceSent(std::string_view bytes, std::span<const SHidden> hidden) {
    std::string shown;
    std::size_t at = 0;
    for (const SHidden& stretch : hidden) {
        if (stretch.offset < at || stretch.offset > bytes.size()) {
            continue;
        }
        shown.append(bytes.substr(at, stretch.offset - at));
        if (stretch.length > 0) {
            shown.append(CLineTrace::HIDDEN);
        }
        at = std::min(bytes.size(), stretch.offset + stretch.length);
    }
    shown.append(bytes.substr(at));
    TraceLines(CLineTrace::Direction::Sent, m_sentPartial, shown);
}

void CLineTransport::TraceReceived(std::string_view bytes) {
    TraceLines(CLineTrace::Direction::Received, m_receivedPartial, bytes);
}

// Hands on every line that bytes complete (partial holds the start of a line from earlier
// pieces), without its CR LF; a line longer than TRACE_LINE_BYTES goes in pieces of that many
// bytes, so a peer that never ends its line cannot make the trace hold more.
void CLineTransport::TraceLines(CLineTrace::Direction direction, std::string& partial,
                                std::string_view bytes) {
    while (!bytes.empty()) {
        const std::string_view room = bytes.substr(0, TRACE_LINE_BYTES - partial.size());
        const std::size_t end = room.find('\n');
        const std::size_t take = end == std::string_view::npos ? room.size() : end + 1;
        partial.append(bytes.substr(0, take));
        bytes.remove_prefix(take);
        if (end == std::string_view::npos && partial.size() < TRACE_LINE_BYTES) {
            break;
        }
        std::string_view line(partial);
        if (!line.empty() && line.back() == '\n') {
            line.remove_suffix(1);
            if (!line.empty() && line.back() == '\r') {
                line.remove_suffix(1);
            }
        }
        m_trace->Line(direction, line);
        partial.clear();
    }
}
