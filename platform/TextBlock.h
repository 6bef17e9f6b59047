// Blocks of sixteen units, the fast path of the code-page conversions: tests and copies over a
// whole block that the compiler turns into a few vector instructions (the pointers never alias,
// which __restrict tells it, and the loops have a fixed count).
#pragma once

#include <cstddef>

namespace corvelin::textblock {

inline constexpr std::size_t SIZE = 16;

// Bytes to UTF-16 units of the same value.
inline void Widen(const unsigned char* __restrict in, char16_t* __restrict out) {
    for (std::size_t k = 0; k < SIZE; ++k) {
        out[k] = in[k];
    }
}

// UTF-16 units below 0x100 to bytes of the same value.
inline void Narrow(const char16_t* __restrict in, char* __restrict out) {
    for (std::size_t k = 0; k < SIZE; ++k) {
        out[k] = static_cast<char>(in[k]);
    }
}

// True when every byte is ASCII.
inline bool IsAscii(const unsigned char* in) {
    unsigned char bits = 0;
    for (std::size_t k = 0; k < SIZE; ++k) {
        bits |= in[k];
    }
    return bits < 0x80;
}

// True when every unit is ASCII.
inline bool IsAscii(const char16_t* in) {
    char16_t bits = 0;
    for (std::size_t k = 0; k < SIZE; ++k) {
        bits |= in[k];
    }
    return bits < 0x80;
}

}  // namespace corvelin::textblock
