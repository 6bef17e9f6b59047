/*
 * Collects composed text in the caller's string, reserving only when the estimate fits max_size.
 */
#include "message/StringSink.h"

void CStringSink::Expect(std::uint64_t bytes) {
    if (bytes < m_text.max_size() - m_text.size()) {
        m_text.reserve(m_text.size() + static_cast<std::size_t>(bytes));
    }
}

bool CStringSink::Append(std::string_view piece) {
    m_text.append(piece);
    return true;
}
