// The unique-id listing of a mailbox (UIDL, RFC 1939 §7): one id per message number, found by
// the number the server wrote on each line, as CPOP3Listing finds sizes. The ids are kept end to
// end in blocks of their own, so that a listing of millions of ids takes about the bytes of the
// ids and a small index, rather than a string object and an allocation for each.
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/Types.h"

class CPOP3UidListing {
public:
    CPOP3UidListing() = default;
    CPOP3UidListing(CPOP3UidListing&&) = default;
    CPOP3UidListing& operator=(CPOP3UidListing&&) = default;

    // Makes room in the index for count entries, within a modest bound (a count is what a
    // server announced; the index grows with what arrives).
    void Reserve(std::size_t count);
    // Adds the id of one listing line, in any order; Finish follows the last.
    void Add(LONG number, std::string_view id);
    // Orders the entries by number; where a number appears twice, its first line counts.
    void Finish();

    // The id listed for number, or null when the listing has none.
    const std::string_view* Find(LONG number) const;
    std::size_t Size() const { return m_entries.size(); }
    void Clear();

private:
    struct SEntry {
        LONG number = 0;
        std::string_view id;
    };

    // Blocks start small and double up to this, so that a short listing takes little room
    // and a long one wastes at most an id's length per block.
    static constexpr std::size_t FIRST_BLOCK = 4096;
    static constexpr std::size_t LARGEST_BLOCK = std::size_t{1} << 20;
    static constexpr std::size_t MAX_RESERVED = (std::size_t{8} << 20) / sizeof(SEntry);

    std::vector<SEntry> m_entries;
    std::vector<std::unique_ptr<char[]>> m_blocks;
    std::size_t m_blockSize = 0;
    std::size_t m_blockUsed = 0;
};
