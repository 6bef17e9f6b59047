/*
 * Gathers pieces in memory and passes them to the file in order, where m_written counts the bytes
 * handed over, so a mark can lie in the file or still in the buffer.
 */
#include "message/FileSink.h"

bool CFileSink::Append(std::string_view piece) {
    if (m_failed) {
        return false;
    }
    if (m_buffer.size() + piece.size() > BUFFER && !Flush()) {
        return false;
    }
    // The buffer is empty here: any byte in it would have forced the flush above.
    if (piece.size() >= BUFFER) {
        m_failed = !m_file.Write(piece);
        m_written += piece.size();
        return !m_failed;
    }
    m_buffer.append(piece);
    return true;
}

bool CFileSink::Rewind() {
    if (m_failed) {
        return false;
    }
    if (m_mark >= m_written) {
        m_buffer.resize(static_cast<std::size_t>(m_mark - m_written));
        return true;
    }
    m_buffer.clear();
    m_written = m_mark;
    m_failed = !m_file.Truncate(m_mark);
    return !m_failed;
}

bool CFileSink::Flush() {
    if (!m_failed && !m_buffer.empty()) {
        m_failed = !m_file.Write(m_buffer);
        m_written += m_buffer.size();
        m_buffer.clear();
    }
    return !m_failed;
}
