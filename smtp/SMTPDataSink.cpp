#include "smtp/SMTPDataSink.h"

bool CSMTPDataSink::Append(std::string_view piece) {
    for (std::size_t at = 0; !m_failed && at < piece.size(); at += SLICE) {
        m_stuffer.Append(m_out, piece.substr(at, SLICE));
        if (m_out.size() >= SLICE) {
            m_failed = !m_send(m_out, true);
            m_out.clear();
        }
    }
    return !m_failed;
}

// The end-of-data indication goes with the rest and pushes it out; its first CR LF ends the
// text's last line (RFC 5321 §4.1.1.4).
bool CSMTPDataSink::Finish() {
    if (m_failed) {
        return false;
    }
    m_out.append("\r\n.\r\n");
    m_failed = !m_send(m_out, false);
    m_out.clear();
    return !m_failed;
}
