// The growable, zero-terminated receive buffer of the reply reader. It starts in the caller's
// buffer and moves to the heap only when a reply outgrows it. Each growth adds a multiple of the
// growth step: one step the first time, then about as much as the buffer already holds, so the
// buffer doubles and a reply of n bytes costs O(n) copying in all. The heap buffer it moves to
// is handed to the caller through the growth slot (allocated with new[]; the caller releases it
// with delete[]); the caller's own buffer is never freed.
#pragma once

#include <cstddef>
#include <string_view>

class CReplyBuffer {
public:
    // buffer holds capacity bytes; growth points at a slot that is null or holds an earlier
    // heap buffer of this reader. A growth step below 1 counts as 4096.
    CReplyBuffer(char* buffer, int capacity, char** growth, int growthStep);
    ~CReplyBuffer() { delete[] m_own; }
    CReplyBuffer(const CReplyBuffer&) = delete;
    CReplyBuffer& operator=(const CReplyBuffer&) = delete;

    // Free bytes after the text, the terminating zero reserved: where the next receive goes.
    char* Tail() { return m_data + m_size; }
    std::size_t Room() const { return m_capacity > m_size + 1 ? m_capacity - m_size - 1 : 0; }
    // Counts bytes just written at Tail and terminates the text. When they filled the whole
    // room the buffer grows, so that there is always room for the next receive.
    void Commit(std::size_t count);
    // Copies bytes in, growing as needed.
    void Append(std::string_view bytes);
    // Makes the capacity at least capacity bytes, in one allocation.
    void Reserve(std::size_t capacity);
    // Shortens the text to size bytes and terminates it there.
    void Truncate(std::size_t size);
    // Removes count bytes at from (within the text), moving the bytes after them down.
    void Erase(std::size_t from, std::size_t count);

    std::string_view View() const { return std::string_view(m_data, m_size); }
    std::size_t Capacity() const { return m_capacity; }

private:
    void Grow();

    char* m_data = nullptr;
    std::size_t m_capacity = 0;
    std::size_t m_size = 0;
    char** m_growth = nullptr;
    char* m_own = nullptr;  // the growth slot when the caller passes none
    std::size_t m_step = 4096;
};
