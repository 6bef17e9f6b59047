// The MD5 message digest (RFC 1321), for CRAM-MD5 logins (RFC 2195).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

class CMD5 {
public:
    static constexpr std::size_t DIGEST_SIZE = 16;
    static constexpr std::size_t BLOCK_SIZE = 64;
    using Digest = std::array<std::uint8_t, DIGEST_SIZE>;

    CMD5() { Reset(); }
    // Clears the state, which may have held key material.
    ~CMD5();
    CMD5(const CMD5&) = delete;
    CMD5& operator=(const CMD5&) = delete;

    void Reset();
    void Update(const void* data, std::size_t length);
    void Update(std::string_view text) { Update(text.data(), text.size()); }
    // Pads, returns the digest and leaves the object reset for a new message.
    Digest Final();

    static Digest Of(std::string_view data);
    // 32 lower-case hexadecimal digits, first byte first.
    static std::string ToHex(const Digest& digest);

private:
    void Transform(const std::uint8_t* block);
    void Wipe();

    std::uint32_t m_state[4] = {};
    std::uint64_t m_length = 0;  // bytes hashed so far
    std::uint8_t m_block[BLOCK_SIZE] = {};
    std::size_t m_used = 0;  // bytes waiting in m_block
};
