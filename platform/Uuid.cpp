#include "platform/Uuid.h"

#include <sys/random.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <random>

namespace corvelin {

namespace {

using CUuidBytes = std::uint8_t[16];

// Fills bytes from the kernel's random source. getrandom blocks only until the pool is first
// seeded; should it fail anyway, std::random_device stands in so a UUID is always produced.
void FillRandom(CUuidBytes& bytes) {
    std::size_t filled = 0;
    while (filled < sizeof(bytes)) {
        const ssize_t got = getrandom(bytes + filled, sizeof(bytes) - filled, 0);
        if (got > 0) {
            filled += static_cast<std::size_t>(got);
        } else if (got < 0 && errno != EINTR) {
            break;
        }
    }
    if (filled < sizeof(bytes)) {
        std::random_device device;
        for (std::size_t i = filled; i < sizeof(bytes); ++i) {
            bytes[i] = static_cast<std::uint8_t>(device());
        }
    }
}

// RFC 4122 section 4.4: version 4 in the high nibble of byte 6, variant 10 in byte 8.
void NewRandomUuid(CUuidBytes& bytes) {
    FillRandom(bytes);
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);
}

}  // namespace

std::string NewUuidText() {
    static constexpr char HEX[] = "0123456789abcdef";
    CUuidBytes bytes;
    NewRandomUuid(bytes);
    std::string text;
    text.reserve(36);
    for (std::size_t i = 0; i < sizeof(bytes); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) {
            text.push_back('-');
        }
        text.push_back(HEX[bytes[i] >> 4]);
        text.push_back(HEX[bytes[i] & 0x0F]);
    }
    return text;
}

GUID NewGuid() {
    CUuidBytes bytes;
    NewRandomUuid(bytes);
    GUID guid{};
    // The first three fields read big-endian, as the text form writes them.
    guid.Data1 = static_cast<std::uint32_t>(bytes[0]) << 24 |
                 static_cast<std::uint32_t>(bytes[1]) << 16 |
                 static_cast<std::uint32_t>(bytes[2]) << 8 | bytes[3];
    guid.Data2 = static_cast<std::uint16_t>(bytes[4] << 8 | bytes[5]);
    guid.Data3 = static_cast<std::uint16_t>(bytes[6] << 8 | bytes[7]);
    std::memcpy(guid.Data4, bytes + 8, sizeof(guid.Data4));
    return guid;
}

}  // namespace corvelin
