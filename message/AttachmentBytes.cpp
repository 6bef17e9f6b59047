/*
 * Serves bytes slice by slice from held memory or from a file, as the last Hold or OpenFile call
 * chose.
 */
#include "message/AttachmentBytes.h"

#include <algorithm>

void CAttachmentBytes::Hold(const BYTE* data, std::size_t size) {
    m_data = data;
    m_size = data != nullptr ? size : 0;
    m_at = 0;
    m_fromFile = false;
}

bool CAttachmentBytes::OpenFile(const std::string& path, std::uint64_t maxSize) {
    m_fromFile = true;
    return m_file.Open(path, maxSize);
}

std::uint64_t CAttachmentBytes::Size() const {
    return m_fromFile ? m_file.Size() : m_size;
}

bool CAttachmentBytes::Next(std::string_view& slice) {
    if (!m_fromFile) {
        // Once m_at reaches m_size, n is 0 and the empty slice marks the end.
        const std::size_t n = std::min(SLICE, m_size - m_at);
        slice = std::string_view(reinterpret_cast<const char*>(m_data) + m_at, n);
        m_at += n;
        return true;
    }
    if (m_buffer == nullptr) {
        // One buffer serves every file read, so a slice is overwritten by the next call.
        m_buffer = std::make_unique<char[]>(SLICE);
    }
    std::size_t got = 0;
    const bool read = m_file.Read(m_buffer.get(), SLICE, got);
    slice = std::string_view(m_buffer.get(), got);
    return read;
}
