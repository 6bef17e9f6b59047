/*
 * Sorts bytes with a state machine whose state lasts from one Add to the next. A lead byte sets
 * how many continuations must follow and the range of the first. Result only reads that state.
 */
#include "encoding/Utf8Scan.h"

namespace corvelin {

void CUtf8Scan::Add(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size() && !m_other; ++i) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        if (m_pending > 0) {
            m_other = byte < m_low || byte > m_high;
            // The narrowed range binds the first continuation only: in E0 A0 80, the 80 passes
            // because the full range is back.
            m_low = 0x80;
            m_high = 0xBF;
            --m_pending;
            continue;
        }
        if (byte < 0x80) {
            continue;
        }
        m_eightBit = true;
        if (byte >= 0xC2 && byte <= 0xDF) {
            m_pending = 1;
        } else if (byte >= 0xE0 && byte <= 0xEF) {
            m_pending = 2;
            m_low = byte == 0xE0 ? 0xA0 : 0x80;
            m_high = byte == 0xED ? 0x9F : 0xBF;
        } else if (byte >= 0xF0 && byte <= 0xF4) {
            m_pending = 3;
            m_low = byte == 0xF0 ? 0x90 : 0x80;
            m_high = byte == 0xF4 ? 0x8F : 0xBF;
        } else {
            // A continuation without a lead (80-BF), C0 or C1 (overlong only), or F5-FF.
            m_other = true;
        }
    }
}

CUtf8Scan::Kind CUtf8Scan::Result() const {
    if (m_other || m_pending > 0) {
        return Kind::Other;
    }
    return m_eightBit ? Kind::Utf8 : Kind::Ascii;
}

bool IsUtf8(std::string_view bytes) {
    CUtf8Scan scan;
    scan.Add(bytes);
    return scan.Result() != CUtf8Scan::Kind::Other;
}

}  // namespace corvelin
