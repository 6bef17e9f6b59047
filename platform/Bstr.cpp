#include "platform/Bstr.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/HugePages.h"

namespace {

using corvelin::HUGE_PAGE;

// Each string's block begins with a header: the size of the string's own mapping (0 for a block
// from malloc), four unused bytes, and the 32-bit byte length just before the first character,
// which is thus 16-byte aligned.
constexpr std::size_t HEADER_BYTES = 16;
constexpr std::size_t PREFIX_BYTES = sizeof(std::uint32_t);
// Room for a zero character after the text, plus one byte so an odd byte length still ends in
// a whole zero character.
constexpr std::size_t TERMINATOR_BYTES = sizeof(OLECHAR) + 1;
constexpr std::uint64_t MAX_BYTES = 0xFFFFFFFFull - HEADER_BYTES - TERMINATOR_BYTES;

// A string this large is a mapping of its own, aligned to and advised for huge pages as a whole
// before anything is written: one fault per 2 MiB instead of one per 4 KiB page (which for a
// fresh string costs as much as writing it), and a free that gives the memory back at once
// instead of leaving the heap to hold it or to hand it out again as fresh 4 KiB pages. A system
// that offers no huge pages still gets one mapping.
constexpr std::size_t OWN_MAPPING = 2 * HUGE_PAGE;
// A shrink that would give back less than this, or less than an eighth of the block, keeps the
// block as it is: a small tail split off a heap block stays cached by the allocator and fences
// the freed string from reuse.
constexpr std::size_t WORTH_RETURNING = 64 * 1024;

std::size_t RoundUp(std::size_t size, std::size_t unit) {
    return (size + unit - 1) / unit * unit;
}

std::size_t BlockSize(std::uint64_t byteLength) {
    return HEADER_BYTES + static_cast<std::size_t>(byteLength) + TERMINATOR_BYTES;
}

unsigned char* BlockOf(BSTR text) {
    return reinterpret_cast<unsigned char*>(text) - HEADER_BYTES;
}

std::size_t MappingOf(const unsigned char* block) {
    std::size_t mapping = 0;
    std::memcpy(&mapping, block, sizeof mapping);
    return mapping;
}

void SetMapping(unsigned char* block, std::size_t mapping) {
    std::memcpy(block, &mapping, sizeof mapping);
}

// A mapping of at least size bytes aligned to a huge page, advised whole; null when the system
// refuses. The alignment comes from mapping one huge page more and returning the ends.
unsigned char* MapHuge(std::size_t size, std::size_t& mapped) {
    mapped = RoundUp(size, HUGE_PAGE);
    void* area = ::mmap(nullptr, mapped + HUGE_PAGE, PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (area == MAP_FAILED) {
        return nullptr;
    }
    const auto start = reinterpret_cast<std::uintptr_t>(area);
    const std::uintptr_t aligned = RoundUp(start, HUGE_PAGE);
    if (aligned > start) {
        ::munmap(area, aligned - start);
    }
    if (start + HUGE_PAGE > aligned) {
        ::munmap(reinterpret_cast<void*>(aligned + mapped), start + HUGE_PAGE - aligned);
    }
#ifdef MADV_HUGEPAGE
    ::madvise(reinterpret_cast<void*>(aligned), mapped, MADV_HUGEPAGE);
#endif
    return reinterpret_cast<unsigned char*>(aligned);
}

// The mappings of the last large strings freed, kept for the next ones: strings made, handed out
// and freed in a loop (GetRaw after GetRaw; a client's conversion before each PutRaw, and the
// texts read back after it) then cost no fresh pages, which the kernel would clear and map anew
// for every call. The kept pages are the kernel's to take back should memory run short
// (MADV_FREE); those it took come back cleared when written again. A few mappings of at most
// SPARE_MOST bytes in all; one serves a string that needs at least half of it.
constexpr std::size_t SPARE_MOST = std::size_t{1} << 30;
constexpr std::size_t SPARE_SLOTS = 4;

struct SSpares {
    std::mutex lock;
    unsigned char* block[SPARE_SLOTS] = {};
    std::size_t size[SPARE_SLOTS] = {};
};

// Never destroyed: strings may be freed while the program's statics are.
SSpares& Spares() {
    static SSpares* const spares = new SSpares;
    return *spares;
}

// The smallest kept mapping that suits size, or null.
unsigned char* TakeSpare(std::size_t size, std::size_t& mapped) {
    SSpares& spares = Spares();
    const std::lock_guard<std::mutex> guard(spares.lock);
    std::size_t best = SPARE_SLOTS;
    for (std::size_t i = 0; i < SPARE_SLOTS; ++i) {
        const std::size_t held = spares.size[i];
        if (spares.block[i] != nullptr && held >= size && held / 2 <= size &&
            (best == SPARE_SLOTS || held < spares.size[best])) {
            best = i;
        }
    }
    if (best == SPARE_SLOTS) {
        return nullptr;
    }
    mapped = spares.size[best];
    unsigned char* block = spares.block[best];
    spares.block[best] = nullptr;
    spares.size[best] = 0;
    return block;
}

// Keeps the mapping in place of the smallest kept ones while they are too many or too large
// together; gives it back when it is the smallest.
void KeepSpare(unsigned char* block, std::size_t size) {
    std::vector<std::pair<unsigned char*, std::size_t>> dropped;
    if (size <= SPARE_MOST) {
#ifdef MADV_FREE
        ::madvise(block, size, MADV_FREE);
#endif
        SSpares& spares = Spares();
        const std::lock_guard<std::mutex> guard(spares.lock);
        while (true) {
            std::size_t total = size;
            std::size_t smallest = SPARE_SLOTS;
            std::size_t free = SPARE_SLOTS;
            for (std::size_t i = 0; i < SPARE_SLOTS; ++i) {
                total += spares.size[i];
                if (spares.block[i] == nullptr) {
                    free = i;
                } else if (smallest == SPARE_SLOTS || spares.size[i] < spares.size[smallest]) {
                    smallest = i;
                }
            }
            if (free != SPARE_SLOTS && total <= SPARE_MOST) {
                spares.block[free] = block;
                spares.size[free] = size;
                block = nullptr;
                break;
            }
            if (smallest == SPARE_SLOTS || spares.size[smallest] > size) {
                break;
            }
            dropped.emplace_back(spares.block[smallest], spares.size[smallest]);
            spares.block[smallest] = nullptr;
            spares.size[smallest] = 0;
        }
    }
    if (block != nullptr) {
        dropped.emplace_back(block, size);
    }
    for (const auto& [mapping, length] : dropped) {
        ::munmap(mapping, length);
    }
}

// Writes the byte length and the terminator of a string of byteLength bytes in block.
unsigned char* Frame(unsigned char* block, std::uint64_t byteLength) {
    const auto length32 = static_cast<std::uint32_t>(byteLength);
    std::memcpy(block + HEADER_BYTES - PREFIX_BYTES, &length32, PREFIX_BYTES);
    unsigned char* text = block + HEADER_BYTES;
    std::memset(text + byteLength, 0, TERMINATOR_BYTES);
    return text;
}

// Allocates the header, byteLength bytes left unwritten and the terminator.
unsigned char* AllocateUnwritten(std::uint64_t byteLength) {
    if (byteLength > MAX_BYTES) {
        return nullptr;
    }
    const std::size_t total = BlockSize(byteLength);
    std::size_t mapped = 0;
    unsigned char* block = nullptr;
    if (total >= OWN_MAPPING) {
        block = TakeSpare(total, mapped);
        block = block != nullptr ? block : MapHuge(total, mapped);
    } else {
        block = static_cast<unsigned char*>(std::malloc(total));
    }
    if (block == nullptr) {
        return nullptr;
    }
    SetMapping(block, mapped);
    return Frame(block, byteLength);
}

void FreeBlock(unsigned char* block) {
    const std::size_t mapping = MappingOf(block);
    if (mapping != 0) {
        KeepSpare(block, mapping);
    } else {
        std::free(block);
    }
}

// Allocates prefix, byteLength bytes copied from source (zeros when null) and the terminator.
BSTR AllocateBytes(const void* source, std::uint64_t byteLength) {
    unsigned char* text = AllocateUnwritten(byteLength);
    if (text == nullptr) {
        return nullptr;
    }
    if (source != nullptr) {
        std::memcpy(text, source, static_cast<std::size_t>(byteLength));
    } else {
        std::memset(text, 0, static_cast<std::size_t>(byteLength));
    }
    return reinterpret_cast<BSTR>(text);
}

std::size_t WideLength(const OLECHAR* text) {
    std::size_t length = 0;
    while (text[length] != 0) {
        ++length;
    }
    return length;
}

}  // namespace

extern "C" {

BSTR SysAllocString(const OLECHAR* text) {
    if (text == nullptr) {
        return nullptr;
    }
    return AllocateBytes(text, static_cast<std::uint64_t>(WideLength(text)) * sizeof(OLECHAR));
}

BSTR SysAllocStringLen(const OLECHAR* text, UINT length) {
    return AllocateBytes(text, static_cast<std::uint64_t>(length) * sizeof(OLECHAR));
}

BSTR SysAllocStringByteLen(const char* bytes, UINT length) {
    return AllocateBytes(bytes, length);
}

void SysFreeString(BSTR text) {
    if (text != nullptr) {
        FreeBlock(BlockOf(text));
    }
}

UINT SysStringByteLen(BSTR text) {
    if (text == nullptr) {
        return 0;
    }
    std::uint32_t length = 0;
    std::memcpy(&length, reinterpret_cast<const unsigned char*>(text) - PREFIX_BYTES, PREFIX_BYTES);
    return length;
}

UINT SysStringLen(BSTR text) {
    return static_cast<UINT>(SysStringByteLen(text) / sizeof(OLECHAR));
}

INT SysReAllocStringLen(BSTR* target, const OLECHAR* text, UINT length) {
    if (target == nullptr) {
        return FALSE;
    }
    // The copy is made before the old string is freed, since text may point into it.
    BSTR copy = SysAllocStringLen(text, length);
    if (copy == nullptr) {
        return FALSE;
    }
    SysFreeString(*target);
    *target = copy;
    return TRUE;
}

INT SysReAllocString(BSTR* target, const OLECHAR* text) {
    if (target == nullptr) {
        return FALSE;
    }
    if (text == nullptr) {
        SysFreeString(*target);
        *target = nullptr;
        return TRUE;
    }
    const std::size_t length = WideLength(text);
    if (length > MAX_BYTES / sizeof(OLECHAR)) {
        return FALSE;
    }
    return SysReAllocStringLen(target, text, static_cast<UINT>(length));
}

}  // extern "C"

namespace corvelin {

BSTR AllocBstrToFill(UINT length) {
    return reinterpret_cast<BSTR>(
        AllocateUnwritten(static_cast<std::uint64_t>(length) * sizeof(OLECHAR)));
}

// A mapping gives back its whole huge pages after the text; a heap block is reallocated only
// when that returns enough to be worth it.
BSTR ShrinkBstr(BSTR text, UINT length) {
    if (text == nullptr || length >= SysStringLen(text)) {
        return text;
    }
    const std::size_t held = BlockSize(SysStringByteLen(text));
    const std::uint64_t byteLength = static_cast<std::uint64_t>(length) * sizeof(OLECHAR);
    unsigned char* block = BlockOf(text);
    Frame(block, byteLength);
    const std::size_t needed = BlockSize(byteLength);
    const std::size_t mapping = MappingOf(block);
    if (mapping != 0) {
        const std::size_t kept = RoundUp(needed, HUGE_PAGE);
        if (kept < mapping) {
            ::munmap(block + kept, mapping - kept);
            SetMapping(block, kept);
        }
        return text;
    }
    if (held - needed < WORTH_RETURNING || held - needed < held / 8) {
        return text;
    }
    void* smaller = std::realloc(block, needed);
    return smaller != nullptr
               ? reinterpret_cast<BSTR>(static_cast<unsigned char*>(smaller) + HEADER_BYTES)
               : text;
}

// A string that grows into its own mapping's size moves there by a copy; a mapping grows by
// remapping, which moves no bytes.
BSTR GrowBstr(BSTR text, UINT length) {
    const std::uint64_t byteLength = static_cast<std::uint64_t>(length) * sizeof(OLECHAR);
    if (text == nullptr || byteLength > MAX_BYTES) {
        return nullptr;
    }
    const UINT oldBytes = SysStringByteLen(text);
    if (byteLength <= oldBytes) {
        return text;
    }
    unsigned char* block = BlockOf(text);
    const std::size_t needed = BlockSize(byteLength);
    const std::size_t mapping = MappingOf(block);
    if (mapping != 0 && needed <= mapping) {
        return reinterpret_cast<BSTR>(Frame(block, byteLength));
    }
    if (mapping != 0) {
        const std::size_t larger = RoundUp(needed, HUGE_PAGE);
        void* moved = ::mremap(block, mapping, larger, MREMAP_MAYMOVE);
        if (moved == MAP_FAILED) {
            return nullptr;
        }
        auto* grown = static_cast<unsigned char*>(moved);
#ifdef MADV_HUGEPAGE
        ::madvise(grown, larger, MADV_HUGEPAGE);
#endif
        SetMapping(grown, larger);
        return reinterpret_cast<BSTR>(Frame(grown, byteLength));
    }
    if (needed < OWN_MAPPING) {
        void* larger = std::realloc(block, needed);
        return larger != nullptr
                   ? reinterpret_cast<BSTR>(Frame(static_cast<unsigned char*>(larger), byteLength))
                   : nullptr;
    }
    unsigned char* fresh = AllocateUnwritten(byteLength);
    if (fresh == nullptr) {
        return nullptr;
    }
    std::memcpy(fresh, text, oldBytes);
    std::free(block);
    return reinterpret_cast<BSTR>(fresh);
}

}  // namespace corvelin
