// The scan listing (LIST) or unique-id listing (UIDL) of a mailbox, one value per message
// number. Entries are found by the message number the server wrote on each line (RFC 1939 §5),
// so that a listing read after a deletion, which leaves the deleted message out, still gives
// every other message its own value. The memory held follows the lines received, not any
// number the server announces.
#pragma once

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

#include "platform/Types.h"

template <typename Value>
class CPOP3Listing {
public:
    using Entry = std::pair<LONG, Value>;

    // Replaces the listing with entries in any order; where a number appears twice, its first
    // line counts.
    void Assign(std::vector<Entry> entries) {
        std::stable_sort(entries.begin(), entries.end(),
                         [](const Entry& a, const Entry& b) { return a.first < b.first; });
        auto last = std::unique(entries.begin(), entries.end(),
                                [](const Entry& a, const Entry& b) { return a.first == b.first; });
        entries.erase(last, entries.end());
        m_entries = std::move(entries);
    }

    // The value listed for number, or null when the listing has none.
    const Value* Find(LONG number) const {
        auto found = std::lower_bound(m_entries.begin(), m_entries.end(), number,
                                      [](const Entry& entry, LONG n) { return entry.first < n; });
        return found != m_entries.end() && found->first == number ? &found->second : nullptr;
    }

    std::size_t Size() const { return m_entries.size(); }
    void Clear() { m_entries.clear(); }

private:
    std::vector<Entry> m_entries;
};
