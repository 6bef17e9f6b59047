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
    for (std::size_t c = 0; c < 256; ++c) {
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
    for (std::size_t c = 7; c <= 13; ++c) {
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

// The characters of a last group of one or two bytes, with "=" for the missing ones.
char* EncodeTail(const BYTE* in, DWORD left, char* out) {
    const std::uint32_t bits =
        (std::uint32_t{in[0]} << 16) | (left > 1 ? std::uint32_t{in[1]} << 8 : 0u);
    std::memcpy(out, PAIRS.chars[bits >> 12], 2);
    out[2] = left > 1 ? PAIRS.chars[bits & 0xFFFu][0] : '=';
    out[3] = '=';
    return out + 4;
}

// Two groups at a time come from one 8-byte load (six bytes used) and go out as one 8-byte store;
// with COPY the loaded bytes also go to copy. Stays within [in, in + n) and the text it writes.
template <bool COPY>
char* EncodeScalar(const BYTE* in, DWORD n, char* out, BYTE* copy) {
    for (; n >= 8; n -= 6, in += 6, out += 8) {
        std::uint64_t word;
        std::memcpy(&word, in, 8);
        if constexpr (COPY) {
            std::memcpy(copy, &word, 8);  // the last two bytes are written again next round
            copy += 6;
        }
        word = __builtin_bswap64(word);
        char chars[8];
        std::memcpy(chars, PAIRS.chars[(word >> 52) & 0xFFFu], 2);
        std::memcpy(chars + 2, PAIRS.chars[(word >> 40) & 0xFFFu], 2);
        std::memcpy(chars + 4, PAIRS.chars[(word >> 28) & 0xFFFu], 2);
        std::memcpy(chars + 6, PAIRS.chars[(word >> 16) & 0xFFFu], 2);
        std::memcpy(out, chars, 8);
    }
    for (; n >= 3; n -= 3, in += 3, out += 4) {
        if constexpr (COPY) {
            std::memcpy(copy, in, 3);
            copy += 3;
        }
        const std::uint32_t bits =
            (std::uint32_t{in[0]} << 16) | (std::uint32_t{in[1]} << 8) | in[2];
        std::memcpy(out, PAIRS.chars[bits >> 12], 2);
        std::memcpy(out + 2, PAIRS.chars[bits & 0xFFFu], 2);
    }
    if constexpr (COPY) {
        if (n > 0) {
            std::memcpy(copy, in, n);
        }
    }
    return out;
}

char* EncodeScalarRun(const BYTE* in, DWORD n, char* out) {
    return EncodeScalar<false>(in, n, out, nullptr);
}

// Full lines of lineBytes bytes through run, then the last line with its pads; every line ends
// in CR LF.
template <typename Run>
char* EncodeLinesWith(Run run, const BYTE* in, std::size_t n, DWORD lineLength, char* out) {
    const DWORD lineBytes = lineLength / 4 * 3;
    for (; n >= lineBytes; n -= lineBytes, in += lineBytes) {
        out = run(in, lineBytes, out);
        std::memcpy(out, "\r\n", 2);
        out += 2;
    }
    if (n == 0) {
        return out;
    }
    const auto last = static_cast<DWORD>(n);
    out = run(in, last, out);
    if (last % 3 != 0) {
        out = EncodeTail(in + last - last % 3, last % 3, out);
    }
    std::memcpy(out, "\r\n", 2);
    return out + 2;
}

DWORD FilterScalar(const unsigned char* in, DWORD n, char* out);

// One step of the filtering decoder's scalar path: a character outside the whole-group loops,
// taken by the group rules. Pads that complete a group of two or three characters end the data
// (RFC 4648 §3.3, RFC 2045 §6.8): nothing after them is decoded. A pad before the third
// character, or one that an alphabet character follows before the group is complete, pads
// nothing and is ignored like any other character outside the alphabet.
inline void DecodeOne(unsigned char c, char*& filtered, Base64Group& group, BYTE*& out) {
    if (SKIPPED[c]) {
        return;
    }
    *filtered++ = static_cast<char>(c);
    const BYTE v = REVERSE[c];
    if (group.ended || v == NOT_IN_ALPHABET || (v == PAD && group.count < 2)) {
        return;
    }
    if (v != PAD && group.pads > 0) {
        group.count = static_cast<BYTE>(group.count - group.pads);
        group.pads = 0;
    }
    group.values[group.count++] = v == PAD ? 0 : v;
    group.pads = static_cast<BYTE>(group.pads + (v == PAD ? 1 : 0));
    if (group.count == 4) {
        out += JoinGroupBytes(group, out);
        const bool ended = group.pads > 0;
        group = Base64Group{};
        group.ended = ended;
    }
}

// Groups of four alphabet characters with four look-ups each, copied to filtered as they go;
// anything else one character at a time. Each group is stored with a 4-byte write whose last
// byte the next group overwrites.
BYTE* DecodeScalar(const unsigned char* in, DWORD n, char*& filteredEnd, Base64Group& groupState,
                   BYTE* out) {
    char* filtered = filteredEnd;  // local copies, as in DecodeAvx2
    Base64Group group = groupState;
    DWORD i = 0;
    while (i < n && !group.ended) {
        for (; group.count == 0 && n - i >= 4; i += 4) {
            const std::uint32_t bits =
                POS0[in[i]] | POS1[in[i + 1]] | POS2[in[i + 2]] | POS3[in[i + 3]];
            if ((bits & INVALID) != 0) {
                break;
            }
            const std::uint32_t bytes = __builtin_bswap32(bits << 8);
            std::memcpy(out, &bytes, 4);
            std::memcpy(filtered, in + i, 4);
            out += 3;
            filtered += 4;
        }
        if (i < n) {
            DecodeOne(in[i++], filtered, group, out);
        }
    }
    // After the end of the data the text is only filtered.
    filtered += FilterScalar(in + i, n - i, filtered);
    filteredEnd = filtered;
    groupState = group;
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

#if CORVELIN_BASE64_AVX2

// 24 bytes to 32 characters (the vector method of W. Mula and D. Lemire, "Faster Base64 Encoding
// and Decoding Using AVX2 Instructions", 2018): each 32-bit lane gathers one group,
// multiplications move the four six-bit fields into bytes, and a 16-entry shuffle adds the
// offset of each field's alphabet range. The two 16-byte loads overlap so that exactly the 24
// bytes are read: the upper lane takes its groups from bytes 4-15 of the second load.
__attribute__((target("avx2"))) inline __m256i EncodeStep(__m128i low, __m128i high) {
    const __m256i gather = _mm256_setr_epi8(1, 0, 2, 1, 4, 3, 5, 4, 7, 6, 8, 7, 10, 9, 11, 10, 5, 4,
                                            6, 5, 8, 7, 9, 8, 11, 10, 12, 11, 14, 13, 15, 14);
    const __m256i offsets =
        _mm256_setr_epi8('a' - 26, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52,
                         '0' - 52, '0' - 52, '0' - 52, '0' - 52, '+' - 62, '/' - 63, 'A', 0, 0,
                         'a' - 26, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52,
                         '0' - 52, '0' - 52, '0' - 52, '0' - 52, '+' - 62, '/' - 63, 'A', 0, 0);
    __m256i v = _mm256_shuffle_epi8(_mm256_set_m128i(high, low), gather);
    const __m256i ac = _mm256_mulhi_epu16(_mm256_and_si256(v, _mm256_set1_epi32(0x0FC0FC00)),
                                          _mm256_set1_epi32(0x04000040));
    const __m256i bd = _mm256_mullo_epi16(_mm256_and_si256(v, _mm256_set1_epi32(0x003F03F0)),
                                          _mm256_set1_epi32(0x01000010));
    v = _mm256_or_si256(ac, bd);
    __m256i range = _mm256_subs_epu8(v, _mm256_set1_epi8(51));
    const __m256i letters = _mm256_cmpgt_epi8(_mm256_set1_epi8(26), v);
    range = _mm256_or_si256(range, _mm256_and_si256(letters, _mm256_set1_epi8(13)));
    return _mm256_add_epi8(v, _mm256_shuffle_epi8(offsets, range));
}

__attribute__((target("avx2"))) inline void EncodeStepAt(const BYTE* in, char* out) {
    const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
    const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 8));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), EncodeStep(low, high));
}

template <bool COPY>
__attribute__((target("avx2"))) char* EncodeAvx2(const BYTE* in, DWORD n, char* out, BYTE* copy) {
    for (; n >= 24; n -= 24, in += 24, out += 32) {
        const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
        const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 8));
        if constexpr (COPY) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(copy), low);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(copy + 8), high);
            copy += 24;
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), EncodeStep(low, high));
    }
    return EncodeScalar<COPY>(in, n, out, copy);
}

__attribute__((target("avx2"))) char* EncodeAvx2Run(const BYTE* in, DWORD n, char* out) {
    return EncodeAvx2<false>(in, n, out, nullptr);
}

// Whole lines of at least 24 bytes go in steps of 24 bytes, the last step of a line moved back to
// end on the line's end (it encodes some groups twice, to the same characters), so the line break
// follows the vector stores directly; the last, shorter line goes the general way.
__attribute__((target("avx2"))) char* EncodeLinesAvx2(const BYTE* in, std::size_t n,
                                                      DWORD lineLength, char* out) {
    const DWORD lineBytes = lineLength / 4 * 3;
    if (lineBytes >= 24) {
        const DWORD lastStep = lineBytes - 24;
        for (; n >= lineBytes; n -= lineBytes, in += lineBytes, out += lineLength + 2) {
            char* o = out;
            for (DWORD pos = 0; pos < lastStep; pos += 24, o += 32) {
                EncodeStepAt(in + pos, o);
            }
            EncodeStepAt(in + lastStep, out + lineLength - 32);
            std::memcpy(out + lineLength, "\r\n", 2);
        }
    }
    return EncodeLinesWith(EncodeAvx2Run, in, n, lineLength, out);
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

// The characters of a 32-character block outside the plain alphabet (pads, skipped, high-bit and
// foreign characters) as a bit mask, from two nibble look-ups (same paper as below).
__attribute__((target("avx2"))) inline std::uint32_t Outside(__m256i v) {
    const __m256i lutLow =
        _mm256_setr_epi8(0x15, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x13, 0x1A,
                         0x1B, 0x1B, 0x1B, 0x1A, 0x15, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11,
                         0x11, 0x11, 0x13, 0x1A, 0x1B, 0x1B, 0x1B, 0x1A);
    const __m256i lutHigh =
        _mm256_setr_epi8(0x10, 0x10, 0x01, 0x02, 0x04, 0x08, 0x04, 0x08, 0x10, 0x10, 0x10, 0x10,
                         0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x01, 0x02, 0x04, 0x08, 0x04, 0x08,
                         0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10);
    const __m256i nibble = _mm256_set1_epi8(0x0F);
    const __m256i lo = _mm256_shuffle_epi8(lutLow, _mm256_and_si256(v, nibble));
    const __m256i hi =
        _mm256_shuffle_epi8(lutHigh, _mm256_and_si256(_mm256_srli_epi32(v, 4), nibble));
    const __m256i valid = _mm256_cmpeq_epi8(_mm256_and_si256(lo, hi), _mm256_setzero_si256());
    return ~static_cast<std::uint32_t>(_mm256_movemask_epi8(valid));
}

// 32 alphabet characters to 24 bytes (same paper): a look-up by high nibble turns characters
// into six-bit values and two multiply-adds pack them. Writes 32 bytes at out, the last 8
// scratch. Characters outside the alphabet give meaningless bytes.
__attribute__((target("avx2"))) inline void DecodeStep(__m256i v, BYTE* out) {
    const __m256i lutRoll =
        _mm256_setr_epi8(0, 16, 19, 4, -65, -65, -71, -71, 0, 0, 0, 0, 0, 0, 0, 0, 0, 16, 19, 4,
                         -65, -65, -71, -71, 0, 0, 0, 0, 0, 0, 0, 0);
    const __m256i pack = _mm256_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1, 2,
                                          1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1);
    const __m256i high = _mm256_and_si256(_mm256_srli_epi32(v, 4), _mm256_set1_epi8(0x0F));
    const __m256i slash = _mm256_cmpeq_epi8(v, _mm256_set1_epi8('/'));
    __m256i values = _mm256_add_epi8(v, _mm256_shuffle_epi8(lutRoll, _mm256_add_epi8(slash, high)));
    values = _mm256_maddubs_epi16(values, _mm256_set1_epi32(0x01400140));
    values = _mm256_madd_epi16(values, _mm256_set1_epi32(0x00011000));
    values = _mm256_shuffle_epi8(values, pack);
    values = _mm256_permutevar8x32_epi32(values, _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 7, 7));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), values);
}

__attribute__((target("avx2"))) inline __m256i Load32(const unsigned char* in) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in));
}

// Whole lines of lineLength alphabet characters (STEPS vector steps: a multiple of 4 from
// 32 * STEPS - 28 to 32 * STEPS) each followed by CR LF, as long as they come: each line is
// loaded and checked whole before anything is stored, and where it ends does not depend on its
// contents, so one line's work overlaps the next one's. The last step of a line is moved back to
// end on the line's end. Returns the number of lines decoded; their characters go to filtered
// and their bytes to out.
template <int STEPS>
__attribute__((target("avx2"))) DWORD DecodeLinesAvx2(const unsigned char* in, DWORD n,
                                                      DWORD lineLength, char* filtered, BYTE* out) {
    DWORD at[STEPS];
    for (int k = 0; k < STEPS; ++k) {
        at[k] = k + 1 < STEPS ? static_cast<DWORD>(32 * k) : lineLength - 32;
    }
    const DWORD stride = lineLength + 2;
    DWORD lines = 0;
    for (; n >= stride; n -= stride, in += stride, ++lines) {
        __m256i v[STEPS];
        std::uint32_t outside = 0;
#pragma GCC unroll 4
        for (int k = 0; k < STEPS; ++k) {
            v[k] = Load32(in + at[k]);
            outside |= Outside(v[k]);
        }
        if (outside != 0 || in[lineLength] != '\r' || in[lineLength + 1] != '\n') {
            break;
        }
#pragma GCC unroll 4
        for (int k = 0; k < STEPS; ++k) {
            DecodeStep(v[k], out + at[k] / 4 * 3);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(filtered + at[k]), v[k]);
        }
        out += lineLength / 4 * 3;
        filtered += lineLength;
    }
    return lines;
}

// The lines that DecodeLinesAvx2 takes: lengths of 32 to 128 characters, 76 the usual MIME one.
__attribute__((target("avx2"))) DWORD DecodeLinesOf(const unsigned char* in, DWORD n,
                                                    DWORD lineLength, char* filtered, BYTE* out) {
    if (lineLength % 4 != 0 || lineLength < 32 || lineLength > 128) {
        return 0;
    }
    switch ((lineLength + 31) / 32) {
        case 1:
            return DecodeLinesAvx2<1>(in, n, lineLength, filtered, out);
        case 2:
            return DecodeLinesAvx2<2>(in, n, lineLength, filtered, out);
        case 3:
            return DecodeLinesAvx2<3>(in, n, lineLength, filtered, out);
        default:
            return DecodeLinesAvx2<4>(in, n, lineLength, filtered, out);
    }
}

// Filters and decodes in one pass over the text. Each 32-character block is decoded and copied
// whole; when it holds a character outside the alphabet (a line break, mostly), only the whole
// groups before that character count, later stores overwrite the rest, and the character goes
// the careful way. Once a line of whole groups has ended in CR LF, the lines after it of the same
// length go through DecodeLinesAvx2.
__attribute__((target("avx2"))) BYTE* DecodeAvx2(const unsigned char* in, DWORD n,
                                                 char*& filteredEnd, Base64Group& groupState,
                                                 BYTE* out) {
    // Local copies: the byte stores could alias the caller's objects, which would force a reload
    // of both after every store.
    char* filtered = filteredEnd;
    Base64Group group = groupState;
    DWORD i = 0;
    DWORD lineStart = 0;
    while (n - i >= 32 && !group.ended) {
        if (group.count != 0) {
            DecodeOne(in[i++], filtered, group, out);
            continue;
        }
        const __m256i v = Load32(in + i);
        const std::uint32_t outside = Outside(v);
        DecodeStep(v, out);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(filtered), v);
        const DWORD whole = outside == 0 ? 32 : static_cast<DWORD>(__builtin_ctz(outside)) & ~3u;
        out += whole / 4 * 3;
        filtered += whole;
        i += whole;
        if (whole == 32) {
            continue;
        }
        if (i + 1 < n && in[i] == '\r' && in[i + 1] == '\n') {
            const DWORD lineLength = i - lineStart;
            i += 2;
            const DWORD lines = DecodeLinesOf(in + i, n - i, lineLength, filtered, out);
            i += lines * (lineLength + 2);
            out += lines * (lineLength / 4 * 3);
            filtered += lines * lineLength;
            lineStart = i;
            continue;
        }
        // Other skipped characters need no group rules either.
        if (SKIPPED[in[i]]) {
            while (i < n && SKIPPED[in[i]]) {
                ++i;
            }
            lineStart = i;
            continue;
        }
        // The block starts over at the character outside the alphabet.
        if (whole == 0) {
            DecodeOne(in[i++], filtered, group, out);
        }
    }
    filteredEnd = filtered;
    groupState = group;
    return DecodeScalar(in + i, n - i, filteredEnd, groupState, out);
}

#endif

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
        return EncodeAvx2<false>(in, n, out, nullptr);
    }
#endif
    return EncodeScalar<false>(in, n, out, nullptr);
}

char* EncodeRunCopying(const BYTE* in, DWORD n, char* out, BYTE* copy) {
#if CORVELIN_BASE64_AVX2
    if (HaveAvx2()) {
        return EncodeAvx2<true>(in, n, out, copy);
    }
#endif
    return EncodeScalar<true>(in, n, out, copy);
}

std::uint64_t LinesSize(std::uint64_t n, DWORD lineLength) {
    const std::uint64_t chars = (n + 2) / 3 * 4;
    return chars + 2 * ((chars + lineLength - 1) / lineLength);
}

char* EncodeLines(const BYTE* in, std::size_t n, DWORD lineLength, char* out) {
#if CORVELIN_BASE64_AVX2
    if (HaveAvx2()) {
        return EncodeLinesAvx2(in, n, lineLength, out);
    }
#endif
    return EncodeLinesWith(EncodeScalarRun, in, n, lineLength, out);
}

DWORD FilterRun(const unsigned char* in, DWORD n, char* out) {
#if CORVELIN_BASE64_AVX2
    if (HaveAvx2()) {
        return FilterAvx2(in, n, out);
    }
#endif
    return FilterScalar(in, n, out);
}

BYTE* DecodeText(const unsigned char* in, DWORD n, char*& filtered, Base64Group& group, BYTE* out) {
#if CORVELIN_BASE64_AVX2
    if (HaveAvx2()) {
        return DecodeAvx2(in, n, filtered, group, out);
    }
#endif
    return DecodeScalar(in, n, filtered, group, out);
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

}  // namespace corvelin::base64
