/*
 * Computes MD5 over data that may arrive in pieces. Update gathers bytes in m_block and passes
 * each full block to Transform, which mixes it into m_state. Final sends its padding through
 * Update as well, then reads the digest out of m_state. Between calls m_used stays below 64, so
 * the block has room for at least one more byte.
 */
#include "encoding/MD5.h"

#include <string.h>

#include <cstring>

namespace {

// Per-round shift amounts and the sine-derived constants of RFC 1321 §3.4.
constexpr std::uint32_t SHIFTS[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
                                      5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
                                      4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                                      6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};

constexpr std::uint32_t SINES[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};

// count must lie between 1 and 31, since a shift by 32 is undefined for a 32-bit value; SHIFTS
// holds 4 to 23.
std::uint32_t RotateLeft(std::uint32_t value, std::uint32_t count) {
    return (value << count) | (value >> (32 - count));
}

// Building the word from single bytes makes the result independent of the host's byte order and of
// the alignment of bytes.
std::uint32_t LoadLittleEndian(const std::uint8_t* bytes) {
    return static_cast<std::uint32_t>(bytes[0]) | (static_cast<std::uint32_t>(bytes[1]) << 8) |
           (static_cast<std::uint32_t>(bytes[2]) << 16) |
           (static_cast<std::uint32_t>(bytes[3]) << 24);
}

}  // namespace

CMD5::~CMD5() {
    Wipe();
}

// An all-zero m_state is not MD5's starting value, so an object that is to be used again needs
// Reset afterwards, as in Final.
void CMD5::Wipe() {
    explicit_bzero(m_state, sizeof m_state);
    explicit_bzero(m_block, sizeof m_block);
    m_length = 0;
    m_used = 0;
}

// Bytes left in m_block do no harm: with m_used at 0, Update overwrites the whole block before
// Transform reads it.
void CMD5::Reset() {
    m_state[0] = 0x67452301;
    m_state[1] = 0xefcdab89;
    m_state[2] = 0x98badcfe;
    m_state[3] = 0x10325476;
    m_length = 0;
    m_used = 0;
}

void CMD5::Update(const void* data, std::size_t length) {
    const std::uint8_t* next = static_cast<const std::uint8_t*>(data);
    m_length += length;
    while (length > 0) {
        // Takes what completes the block or what is left, whichever is less: with 60 bytes waiting
        // and 10 given, 4 complete the block and 6 wait in the next.
        std::size_t take = BLOCK_SIZE - m_used < length ? BLOCK_SIZE - m_used : length;
        std::memcpy(m_block + m_used, next, take);
        m_used += take;
        next += take;
        length -= take;
        if (m_used == BLOCK_SIZE) {
            Transform(m_block);
            m_used = 0;
        }
    }
}

CMD5::Digest CMD5::Final() {
    // RFC 1321 §3.1-3.2: a one bit, zeros up to 56 bytes mod 64, then the bit length.
    std::uint64_t bits = m_length * 8;
    static const std::uint8_t PADDING[BLOCK_SIZE] = {0x80};
    // Leaves 56 bytes in the last block, with at least one byte of padding. 3 waiting bytes get
    // 53; 60 leave no room for the length, so they get 60 and run on into another block.
    std::size_t padding = m_used < 56 ? 56 - m_used : 120 - m_used;
    // Update adds the padding to m_length too, which is why bits is computed beforehand.
    Update(PADDING, padding);
    std::uint8_t lengthBytes[8];
    for (int i = 0; i < 8; ++i) {
        lengthBytes[i] = static_cast<std::uint8_t>(bits >> (8 * i));
    }
    // These eight bytes complete the block, so Transform has taken in the whole message before
    // m_state is read.
    Update(lengthBytes, sizeof lengthBytes);
    Digest digest;
    for (std::size_t i = 0; i < DIGEST_SIZE; ++i) {
        // Low byte first: digest byte 5 is bits 8 to 15 of m_state[1].
        digest[i] = static_cast<std::uint8_t>(m_state[i / 4] >> (8 * (i % 4)));
    }
    Wipe();
    Reset();
    return digest;
}

void CMD5::Transform(const std::uint8_t* block) {
    std::uint32_t words[16];
    for (int i = 0; i < 16; ++i) {
        words[i] = LoadLittleEndian(block + 4 * i);
    }
    std::uint32_t a = m_state[0], b = m_state[1], c = m_state[2], d = m_state[3];
    for (std::uint32_t i = 0; i < 64; ++i) {
        std::uint32_t mixed = 0;
        std::uint32_t index = 0;
        if (i < 16) {
            mixed = (b & c) | (~b & d);
            index = i;
        } else if (i < 32) {
            mixed = (d & b) | (~d & c);
            // From here on the words are visited in a different order: i = 16 takes word 81 % 16 =
            // 1, i = 17 word 6.
            index = (5 * i + 1) % 16;
        } else if (i < 48) {
            mixed = b ^ c ^ d;
            index = (3 * i + 5) % 16;
        } else {
            mixed = c ^ (b | ~d);
            index = (7 * i) % 16;
        }
        std::uint32_t next = d;
        d = c;
        c = b;
        b = b + RotateLeft(a + mixed + SINES[i] + words[index], SHIFTS[i]);
        a = next;
    }
    m_state[0] += a;
    m_state[1] += b;
    m_state[2] += c;
    m_state[3] += d;
    // The words are a copy of the block, which may be key material.
    explicit_bzero(words, sizeof words);
}

CMD5::Digest CMD5::Of(std::string_view data) {
    CMD5 md5;
    md5.Update(data);
    return md5.Final();
}

std::string CMD5::ToHex(const Digest& digest) {
    static const char DIGITS[] = "0123456789abcdef";
    std::string text;
    for (std::uint8_t byte : digest) {
        text += DIGITS[byte >> 4];
        text += DIGITS[byte & 0x0F];
    }
    return text;
}
