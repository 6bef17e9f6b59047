#include "dialogue/ReplyBuffer.h"

#include <algorithm>
#include <cstring>

CReplyBuffer::CReplyBuffer(char* buffer, int capacity, char** growth, int growthStep)
    : m_data(buffer),
      m_capacity(buffer != nullptr && capacity > 0 ? static_cast<std::size_t>(capacity) : 0),
      m_growth(growth != nullptr ? growth : &m_own),
      m_step(growthStep > 0 ? static_cast<std::size_t>(growthStep) : 4096) {
    if (m_capacity == 0 || Room() == 0) {
        Grow();
    }
    m_data[0] = '\0';
}

void CReplyBuffer::Commit(std::size_t count) {
    bool filled = count == Room();
    m_size += count;
    m_data[m_size] = '\0';
    if (filled) {
        Grow();
    }
}

void CReplyBuffer::Append(std::string_view bytes) {
    while (!bytes.empty()) {
        std::size_t take = std::min(Room(), bytes.size());
        std::memcpy(Tail(), bytes.data(), take);
        bytes.remove_prefix(take);
        Commit(take);
    }
}

void CReplyBuffer::Truncate(std::size_t size) {
    m_size = std::min(size, m_size);
    m_data[m_size] = '\0';
}

void CReplyBuffer::Erase(std::size_t from, std::size_t count) {
    from = std::min(from, m_size);
    count = std::min(count, m_size - from);
    std::memmove(m_data + from, m_data + from + count, m_size - from - count);
    m_size -= count;
    m_data[m_size] = '\0';
}

void CReplyBuffer::Reserve(std::size_t capacity) {
    if (capacity <= m_capacity) {
        return;
    }
    char* bigger = new char[capacity];
    std::memcpy(bigger, m_data, m_size + 1);
    delete[] * m_growth;
    *m_growth = bigger;
    m_data = bigger;
    m_capacity = capacity;
}

// Growing by the whole step count already held doubles the buffer, which keeps the copying
// linear in the reply's size; a fixed step would copy the reply once per step (quadratic).
void CReplyBuffer::Grow() {
    const std::size_t steps = m_capacity > m_step ? (m_capacity + m_step - 1) / m_step : 1;
    const std::size_t capacity = m_capacity + steps * m_step;
    char* bigger = new char[capacity];
    if (m_size > 0) {
        std::memcpy(bigger, m_data, m_size);
    }
    bigger[m_size] = '\0';
    delete[] * m_growth;
    *m_growth = bigger;
    m_data = bigger;
    m_capacity = capacity;
}
