/*
 * Packs the ids end to end into heap blocks and indexes them by views into those blocks, which
 * stay put when the list of blocks grows. Entries may be added in any order; Finish then sorts
 * them and drops repeated numbers, and the binary search in Find depends on that.
 */
#include "pop3/POP3UidListing.h"

#include <algorithm>
#include <cstring>

void CPOP3UidListing::Reserve(std::size_t count) {
    m_entries.reserve(std::min(count, MAX_RESERVED));
}

void CPOP3UidListing::Add(LONG number, std::string_view id) {
    // Blocks run 4096, 8192 and so on up to 1 MiB, and a longer id gets a block of its own length.
    // Even an empty first id makes a block, so that back() has one to return.
    if (m_blocks.empty() || m_blockSize - m_blockUsed < id.size()) {
        m_blockSize = std::max(std::min(2 * m_blockSize, LARGEST_BLOCK), FIRST_BLOCK);
        m_blockSize = std::max(m_blockSize, id.size());
        m_blocks.push_back(std::make_unique<char[]>(m_blockSize));
        m_blockUsed = 0;
    }
    char* kept = m_blocks.back().get() + m_blockUsed;
    // An empty view may hold a null pointer, which memcpy must not be given even for zero bytes.
    if (!id.empty()) {
        std::memcpy(kept, id.data(), id.size());
    }
    m_blockUsed += id.size();
    m_entries.push_back({number, std::string_view(kept, id.size())});
}

// A server lists its messages in order (RFC 1939 §7), so the sort is usually a check.
void CPOP3UidListing::Finish() {
    const auto byNumber = [](const SEntry& a, const SEntry& b) { return a.number < b.number; };
    if (!std::is_sorted(m_entries.begin(), m_entries.end(), byNumber)) {
        std::stable_sort(m_entries.begin(), m_entries.end(), byNumber);
    }
    const auto last =
        std::unique(m_entries.begin(), m_entries.end(),
                    [](const SEntry& a, const SEntry& b) { return a.number == b.number; });
    m_entries.erase(last, m_entries.end());
}

const std::string_view* CPOP3UidListing::Find(LONG number) const {
    const auto found =
        std::lower_bound(m_entries.begin(), m_entries.end(), number,
                         [](const SEntry& entry, LONG n) { return entry.number < n; });
    return found != m_entries.end() && found->number == number ? &found->id : nullptr;
}

// Frees the blocks, so ids obtained from Find must not be read afterwards.
void CPOP3UidListing::Clear() {
    m_entries.clear();
    m_blocks.clear();
    m_blockSize = 0;
    m_blockUsed = 0;
}
