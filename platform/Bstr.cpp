#include "platform/Bstr.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

constexpr std::size_t PREFIX_BYTES = sizeof(std::uint32_t);
// Room for a zero character after the text, plus one byte so an odd byte length still ends in
// a whole zero character.
constexpr std::size_t TERMINATOR_BYTES = sizeof(OLECHAR) + 1;
constexpr std::uint64_t MAX_BYTES = 0xFFFFFFFFull - PREFIX_BYTES - TERMINATOR_BYTES;

// Writes the prefix and the terminator of a string of byteLength bytes in block.
unsigned char* Frame(unsigned char* block, std::uint64_t byteLength) {
    const auto length32 = static_cast<std::uint32_t>(byteLength);
    std::memcpy(block, &length32, PREFIX_BYTES);
    unsigned char* text = block + PREFIX_BYTES;
    std::memset(text + byteLength, 0, TERMINATOR_BYTES);
    return text;
}

// Allocates prefix, byteLength bytes left unwritten and the terminator.
unsigned char* AllocateUnwritten(std::uint64_t byteLength) {
    if (byteLength > MAX_BYTES) {
        return nullptr;
    }
    const std::size_t total =
        PREFIX_BYTES + static_cast<std::size_t>(byteLength) + TERMINATOR_BYTES;
    auto* block = static_cast<unsigned char*>(std::malloc(total));
    return block == nullptr ? nullptr : Frame(block, byteLength);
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
        std::free(reinterpret_cast<unsigned char*>(text) - PREFIX_BYTES);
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

BSTR ShrinkBstr(BSTR text, UINT length) {
    if (text == nullptr || length >= SysStringLen(text)) {
        return text;
    }
    const std::uint64_t byteLength = static_cast<std::uint64_t>(length) * sizeof(OLECHAR);
    auto* block = reinterpret_cast<unsigned char*>(text) - PREFIX_BYTES;
    Frame(block, byteLength);
    void* smaller =
        std::realloc(block, PREFIX_BYTES + static_cast<std::size_t>(byteLength) + TERMINATOR_BYTES);
    if (smaller == nullptr) {
        return text;
    }
    return reinterpret_cast<BSTR>(static_cast<unsigned char*>(smaller) + PREFIX_BYTES);
}

}  // namespace corvelin
