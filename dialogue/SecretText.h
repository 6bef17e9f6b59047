// A text that holds a secret (a password or its encoding): its bytes are cleared before the
// memory is released. Room is reserved up front so that appending never leaves an uncleared copy
// behind in a released buffer.
#pragma once

#include <string.h>

#include <string>
#include <string_view>

class CSecretText {
public:
    explicit CSecretText(std::size_t reserve = 0) { m_text.reserve(reserve); }
    ~CSecretText() { Clear(); }
    CSecretText(const CSecretText&) = delete;
    CSecretText& operator=(const CSecretText&) = delete;

    CSecretText& Append(std::string_view piece) {
        m_text.append(piece);
        return *this;
    }
    // Makes room for size bytes in all; the bytes move to the new room and the old one is
    // cleared.
    void Reserve(std::size_t size) {
        if (size <= m_text.capacity()) {
            return;
        }
        std::string bigger;
        bigger.reserve(size);
        bigger.append(m_text);
        Clear();
        m_text.swap(bigger);
    }
    const std::string& Text() const { return m_text; }
    void Clear() {
        explicit_bzero(m_text.data(), m_text.capacity());
        m_text.clear();
    }

private:
    std::string m_text;
};
