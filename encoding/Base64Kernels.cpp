#include "encoding/Base64Kernels.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#define CORVELIN_BASE64_AVX2 1
#endif

namespace corvelin::base64 {

namespace {

constexpr BYTE NOT_IN_ALPHABET = 254;
constexpr BYTE PAD = 255;

// Only the 64 alphabet characters and "=" have values. Bytes 0x80-0xFF are outside the alphabet
// like any other foreign character (RFC 2045 §6.8: ignored), not aliases of their low seven bits.
constexpr std::array<BYTE, 256> MakeReverseTable() {
    std::array<BYTE, 256> table{};
    for (auto& entry : table) {
        entry = NOT_IN_ALPHABET;
    }
    for (int i = 0; i < 64; ++i) {
        table[static_cast<unsigned char>(ALPHABET[i])] = static_cast<BYTE>(i);
    }
    table['='] = PAD;
    return table;
}

constexpr std::array<BYTE, 256> REVERSE = MakeReverseTable();

// Per-position decode tables: a whole group decodes with four look-ups and three ORs; any
// character that is not a plain alphabet character sets bit 31, which sends the group down the
// careful path.
constexpr std::uint32_t INVALID = 0x80000000u;

constexpr std::array<std::uint32_t, 256> MakePositionTable(int shift) {
    std::array<std::uint32_t, 256> table{};
    for (int c = 0; c < 256; ++c) {
        const BYTE v = REVERSE[c];
        table[c] = v < 64 ? static_cast<std::uint32_t>(v) << shift : INVALID;
    }
    return table;
}

constexpr std::array<std::uint32_t, 256> POS0 = MakePositionTable(18);
constexpr std::array<std::uint32_t, 256> POS1 = MakePositionTable(12);
constexpr std::array<std::uint32_t, 256> POS2 = MakePositionTable(6);
constexpr std::array<std::uint32_t, 256> POS3 = MakePositionTable(0);

// Two characters for every 12-bit value: an encoded group is two look-ups.
struct PairTable {
    char chars[4096][2];
};

constexpr PairTable MakePairTable() {
    PairTable table{};
    for (int v = 0; v < 4096; ++v) {
        table.chars[v][0] = ALPHABET[v >> 6];
        table.chars[v][1] = ALPHABET[v & 63];
    }
    return table;
}

constexpr PairTable PAIRS = MakePairTable();

constexpr std::array<bool, 256> MakeSkipTable() {
    std::array<bool, 256> table{};
    for (int c = 7; c <= 13; ++c) {
        table[c] = true;
    }
    table[' '] = true;
    return table;
}

constexpr std::array<bool, 256> SKIPPED = MakeSkipTable();

bool ProcessorHasAvx2() {
#if CORVELIN_BASE64_AVX2
    static const bool have = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return have;
#else
    return false;
#endif
}

std::atomic<bool> g_vectorPaths{true};

bool HaveAvx2() {
    return g_vectorPaths.load(std::memory_order_relaxed) && ProcessorHasAvx2();
}

// Two groups at a time come from one 8-byte load (six bytes used) and go out as one 8-byte store.
char* EncodeScalar(const BYTE* in, DWORD n, char* out) {
    for (; n >= 8; n -= 6, in += 6, out += 8) {
        std::uint64_t word;
        std::memcpy(&word, in, 8);
        word = __builtin_bswap64(word);
        char chars[8];
        std::memcpy(chars, PAIRS.chars[(word >> 52) & 0xFFFu], 2);
        std::memcpy(chars + 2, PAIRS.chars[(word >> 40) & 0xFFFu], 2);
        std::memcpy(chars + 4, PAIRS.chars[(word >> 28) & 0xFFFu], 2);
        std::memcpy(chars + 6, PAIRS.chars[(word >> 16) & 0xFFFu], 2);
        std::memcpy(out, chars, 8);
    }
    for (; n >= 3; n -= 3, in += 3, out += 4) {
        const std::uint32_t bits =
            (std::uint32_t{in[0]} << 16) | (std::uint32_t{in[1]} << 8) | in[2];
        std::memcpy(out, PAIRS.chars[bits >> 12], 2);
        std::memcpy(out + 2, PAIRS.chars[bits & 0xFFFu], 2);
    }
    return out;
}

// Eight bytes go at a time while none of them is below 33 (no skipped byte can be among them).
DWORD FilterScalar(const unsigned char* in, DWORD n, char* out) {
    constexpr std::uint64_t ONES = 0x0101010101010101u;
    constexpr std::uint64_t HIGHS = 0x8080808080808080u;
    DWORD kept = 0;
    DWORD i = 0;
    for (; n - i >= 8; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, in + i, 8);
        if (((word - ONES * 33) & ~word & HIGHS) == 0) {
            std::memcpy(out + kept, &word, 8);
            kept += 8;
            continue;
        }
        for (DWORD k = i; k < i + 8; ++k) {
            out[kept] = static_cast<char>(in[k]);
            kept += SKIPPED[in[k]] ? 0 : 1;
        }
    }
    for (; i < n; ++i) {
        out[kept] = static_cast<char>(in[i]);
        kept += SKIPPED[in[i]] ? 0 : 1;
    }
    return kept;
}

// Groups of four alphabet characters with four look-ups each; returns the characters used. Each
// group is stored with a 4-byte write whose last byte the next group overwrites.
DWORD DecodeScalar(const unsigned char* in, DWORD n, BYTE*& out) {
    auto group = [in](DWORD at) {
        return POS0[in[at]] | POS1[in[at + 1]] | POS2[in[at + 2]] | POS3[in[at + 3]];
    };
    DWORD i = 0;
    for (; n - i >= 4; i += 4) {
        const std::uint32_t bits = group(i);
        if ((bits & INVALID) != 0) {
            break;
        }
        const std::uint32_t bytes = __builtin_bswap32(bits << 8);
        std::memcpy(out, &bytes, 4);
        out += 3;
    }
    return i;
}

#if CORVELIN_BASE64_AVX2

// 24 bytes to 32 characters per step (the vector method of W. Mula and D. Lemire, "Faster Base64
// Encoding and Decoding Using AVX2 Instructions", 2018): each 32-bit lane gathers one group,
// multiplications move the four six-bit fields into bytes, and a 16-entry shuffle adds the
// offset of each field's alphabet range. Reads 4 bytes past the 24 it consumes.
__attribute__((target("avx2"))) char* EncodeAvx2(const BYTE* in, DWORD n, char* out) {
    const __m256i gather = _mm256_setr_epi8(1, 0, 2, 1, 4, 3, 5, 4, 7, 6, 8, 7, 10, 9, 11, 10, 1, 0,
                                            2, 1, 4, 3, 5, 4, 7, 6, 8, 7, 10, 9, 11, 10);
    const __m256i offsets =
        _mm256_setr_epi8('a' - 26, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52,
                         '0' - 52, '0' - 52, '0' - 52, '0' - 52, '+' - 62, '/' - 63, 'A', 0, 0,
                         'a' - 26, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52,
                         '0' - 52, '0' - 52, '0' - 52, '0' - 52, '+' - 62, '/' - 63, 'A', 0, 0);
    for (; n >= 28; n -= 24, in += 24, out += 32) {
        const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
        const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 12));
        __m256i v = _mm256_shuffle_epi8(_mm256_set_m128i(high, low), gather);
        const __m256i ac = _mm256_mulhi_epu16(_mm256_and_si256(v, _mm256_set1_epi32(0x0FC0FC00)),
                                              _mm256_set1_epi32(0x04000040));
        const __m256i bd = _mm256_mullo_epi16(_mm256_and_si256(v, _mm256_set1_epi32(0x003F03F0)),
                                              _mm256_set1_epi32(0x01000010));
        v = _mm256_or_si256(ac, bd);
        __m256i range = _mm256_subs_epu8(v, _mm256_set1_epi8(51));
        const __m256i letters = _mm256_cmpgt_epi8(_mm256_set1_epi8(26), v);
        range = _mm256_or_si256(range, _mm256_and_si256(letters, _mm256_set1_epi8(13)));
        v = _mm256_add_epi8(v, _mm256_shuffle_epi8(offsets, range));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), v);
    }
    return EncodeScalar(in, n, out);
}

// A 32-byte block is copied whole when it holds no skipped byte; otherwise each stretch between
// skipped bytes is copied with a 32-byte move. Needs 64 readable bytes per block; the scalar path
// takes the rest.
__attribute__((target("avx2"))) DWORD FilterAvx2(const unsigned char* in, DWORD n, char* out) {
    DWORD kept = 0;
    DWORD i = 0;
    for (; n - i >= 64; i += 32) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + i));
        const __m256i shifted = _mm256_sub_epi8(v, _mm256_set1_epi8(7));
        const __m256i control =
            _mm256_cmpeq_epi8(_mm256_min_epu8(shifted, _mm256_set1_epi8(6)), shifted);
        const __m256i space = _mm256_cmpeq_epi8(v, _mm256_set1_epi8(' '));
        auto mask =
            static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_or_si256(control, space)));
        DWORD from = 0;
        while (true) {
            const __m256i run = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + i + from));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + kept), run);
            if (mask == 0) {
                kept += 32 - from;
                break;
            }
            const auto at = static_cast<DWORD>(__builtin_ctz(mask));
            kept += at - from;
            from = at + 1;
            mask &= mask - 1;
        }
    }
    return kept + FilterScalar(in + i, n - i, out + kept);
}

// 32 characters to 24 bytes per step (same paper): two nibble look-ups reject anything outside
// the plain alphabet (pads, high-bit bytes and foreign characters go the careful way), a third
// turns characters into six-bit values, and two multiply-adds pack them.
__attribute__((target("avx2"))) DWORD DecodeAvx2(const unsigned char* in, DWORD n, BYTE*& out) {
    const __m256i lutLow =
        _mm256_setr_epi8(0x15, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x13, 0x1A,
                         0x1B, 0x1B, 0x1B, 0x1A, 0x15, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11,
                         0x11, 0x11, 0x13, 0x1A, 0x1B, 0x1B, 0x1B, 0x1A);
    const __m256i lutHigh =
        _mm256_setr_epi8(0x10, 0x10, 0x01, 0x02, 0x04, 0x08, 0x04, 0x08, 0x10, 0x10, 0x10, 0x10,
                         0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x01, 0x02, 0x04, 0x08, 0x04, 0x08,
                         0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10);
    const __m256i lutRoll =
        _mm256_setr_epi8(0, 16, 19, 4, -65, -65, -71, -71, 0, 0, 0, 0, 0, 0, 0, 0, 0, 16, 19, 4,
                         -65, -65, -71, -71, 0, 0, 0, 0, 0, 0, 0, 0);
    const __m256i pack = _mm256_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1, 2,
                                          1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1);
    const __m256i nibble = _mm256_set1_epi8(0x0F);
    DWORD i = 0;
    for (; n - i >= 32; i += 32) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + i));
        const __m256i high = _mm256_and_si256(_mm256_srli_epi32(v, 4), nibble);
        const __m256i lo = _mm256_shuffle_epi8(lutLow, _mm256_and_si256(v, nibble));
        const __m256i hi = _mm256_shuffle_epi8(lutHigh, high);
        if (!_mm256_testz_si256(lo, hi)) {
            break;
        }
        const __m256i slash = _mm256_cmpeq_epi8(v, _mm256_set1_epi8('/'));
        __m256i values =
            _mm256_add_epi8(v, _mm256_shuffle_epi8(lutRoll, _mm256_add_epi8(slash, high)));
        values = _mm256_maddubs_epi16(values, _mm256_set1_epi32(0x01400140));
        values = _mm256_madd_epi16(values, _mm256_set1_epi32(0x00011000));
        values = _mm256_shuffle_epi8(values, pack);
        values = _mm256_permutevar8x32_epi32(values, _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 7, 7));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), values);
        out += 24;
    }
    return i + DecodeScalar(in + i, n - i, out);
}

#endif

DWORD DecodeWholeGroups(const unsigned char* in, DWORD n, BYTE*& out) {
#if CORVELIN_BASE64_AVX2
    if (HaveAvx2()) {
        return DecodeAvx2(in, n, out);
    }
#endif
    return DecodeScalar(in, n, out);
}

}  // namespace

bool IsSkippedByte(unsigned char c) {
    return SKIPPED[c];
}

bool EnableVectorPaths(bool on) {
    return g_vectorPaths.exchange(on);
}

char* EncodeRun(const BYTE* in, DWORD n, char* out) {
#if CORVELIN_BASE64_AVX2
    if (HaveAvx2()) {
        return EncodeAvx2(in, n, out);
    }
#endif
    return EncodeScalar(in, n, out);
}

DWORD FilterRun(const unsigned char* in, DWORD n, char* out) {
#if CORVELIN_BASE64_AVX2
    if (HaveAvx2()) {
        return FilterAvx2(in, n, out);
    }
#endif
    return FilterScalar(in, n, out);
}

DWORD JoinGroupBytes(const Base64Group& group, BYTE* out) {
    const BYTE* v = group.values;
    const BYTE bytes[3] = {static_cast<BYTE>((v[0] << 2) | (v[1] >> 4)),
                           static_cast<BYTE>((v[1] << 4) | (v[2] >> 2)),
                           static_cast<BYTE>((v[2] << 6) | v[3])};
    const int whole = group.count >= 4 ? 3 : group.count - 1;
    const int k = std::max(whole - group.pads, 0);
    std::memcpy(out, bytes, static_cast<std::size_t>(k));
    return static_cast<DWORD>(k);
}

// Whole groups of alphabet characters take the fast path; anything else (pads, foreign
// characters, a group split between calls) goes character by character through the group rules.
BYTE* DecodeRun(const unsigned char* in, DWORD n, Base64Group& group, BYTE* out) {
    DWORD i = 0;
    while (i < n) {
        if (group.count == 0) {
            i += DecodeWholeGroups(in + i, n - i, out);
            if (i == n) {
                break;
            }
        }
        const BYTE v = REVERSE[in[i++]];
        if (v == NOT_IN_ALPHABET || (v == PAD && group.count < 2)) {
            continue;
        }
        group.values[group.count++] = v == PAD ? 0 : v;
        group.pads = static_cast<BYTE>(group.pads + (v == PAD ? 1 : 0));
        if (group.count == 4) {
            out += JoinGroupBytes(group, out);
            group = Base64Group{};
        }
    }
    return out;
}

}  // namespace corvelin::base64
