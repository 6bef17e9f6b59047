#include "encoding/QuotedPrintable.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "encoding/AsciiCharacters.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace corvelin {

namespace {

// A line may hold 78 characters of escaped text (indices 0-77 from its start) before it must be
// cut; the 78th may be its CR or LF, or the text's last character.
constexpr std::size_t WINDOW = 78;
// Where a forced cut falls when no white space or escape end offers a better place.
constexpr std::size_t FORCED_CUT = 76;
// Room one output line may need: a doubled period, the window plus an escape that straddles its
// end, the soft break, and the scratch of the 16-byte and 4-byte stores.
constexpr std::size_t LINE_ROOM = 128;

// For every byte, what it becomes: itself, or "=" and two hexadecimal digits; the fourth byte is
// the length. Writing all four bytes and moving on by the length keeps the loop free of branches.
struct Escapes {
    char entry[256][4];
};

constexpr bool IsLiteral(int b) {
    return (b >= 33 && b <= 60) || (b >= 62 && b <= 126) || b == '\t' || b == '\n' || b == '\r' ||
           b == ' ';
}

constexpr Escapes MakeEscapes() {
    constexpr char DIGITS[] = "0123456789ABCDEF";
    Escapes table{};
    for (int b = 0; b < 256; ++b) {
        const bool literal = IsLiteral(b);
        char* e = table.entry[b];
        e[0] = literal ? static_cast<char>(b) : '=';
        e[1] = DIGITS[b >> 4];
        e[2] = DIGITS[b & 15];
        e[3] = static_cast<char>(literal ? 1 : 3);
    }
    return table;
}

constexpr Escapes ESCAPES = MakeEscapes();

#if defined(__SSE2__)
// The positions of the 16 bytes at in that are not plain, as bits.
inline unsigned NotPlain(const unsigned char* in) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
    const __m128i fromBang = _mm_sub_epi8(v, _mm_set1_epi8(33));
    const __m128i printable = _mm_cmpeq_epi8(_mm_min_epu8(fromBang, _mm_set1_epi8(93)), fromBang);
    const __m128i equals = _mm_cmpeq_epi8(v, _mm_set1_epi8('='));
    const __m128i blank =
        _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(' ')), _mm_cmpeq_epi8(v, _mm_set1_epi8('\t')));
    const __m128i plain = _mm_or_si128(_mm_andnot_si128(equals, printable), blank);
    return ~static_cast<unsigned>(_mm_movemask_epi8(plain)) & 0xFFFFu;
}
#endif

#if defined(__SSE2__)
// The bytes among the 16 at in that are escaped (neither plain nor CR or LF): 0xFF each.
inline __m128i Escaped(const unsigned char* in) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
    const __m128i fromBang = _mm_sub_epi8(v, _mm_set1_epi8(33));
    const __m128i printable = _mm_cmpeq_epi8(_mm_min_epu8(fromBang, _mm_set1_epi8(93)), fromBang);
    const __m128i equals = _mm_cmpeq_epi8(v, _mm_set1_epi8('='));
    const __m128i literal = _mm_or_si128(
        _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(' ')), _mm_cmpeq_epi8(v, _mm_set1_epi8('\t'))),
        _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('\r')),
                     _mm_cmpeq_epi8(v, _mm_set1_epi8('\n'))));
    return _mm_andnot_si128(_mm_or_si128(_mm_andnot_si128(equals, printable), literal),
                            _mm_set1_epi8(-1));
}
#endif

// The length of text once escaped (before soft line breaks), to size the output once.
std::size_t EscapedSize(std::string_view text) {
    auto* in = reinterpret_cast<const unsigned char*>(text.data());
    const unsigned char* const end = in + text.size();
    std::size_t escapes = 0;
#if defined(__SSE2__)
    // Byte counters, added up before any of them can pass 255.
    while (end - in >= 16) {
        __m128i counts = _mm_setzero_si128();
        for (int round = 0; round < 255 && end - in >= 16; ++round, in += 16) {
            counts = _mm_sub_epi8(counts, Escaped(in));
        }
        const __m128i sums = _mm_sad_epu8(counts, _mm_setzero_si128());
        escapes += static_cast<std::size_t>(_mm_cvtsi128_si32(sums)) +
                   static_cast<std::size_t>(_mm_extract_epi16(sums, 4));
    }
#endif
    for (; in < end; ++in) {
        escapes += ESCAPES.entry[*in][3] == 3 ? 1 : 0;
    }
    return text.size() + 2 * escapes;
}

// One output line's escaped text, written at t while it fits the window, from the bytes at in:
// the line ends at a CR or LF (taken too), at the end of the text, or once the window is full or
// overflowed by an escape.
struct CLineFill {
    const unsigned char* in = nullptr;  // the first byte not taken
    std::size_t length = 0;             // characters written at t
    bool hardEnd = false;               // the last one is a CR or LF
};

// Takes bytes from [line.in, stop) until the line is full or ends; false when it did. Each byte
// is written as its table entry (four bytes, the length telling how many count), so the loop has
// no branch but the rarely taken one that ends the line.
__attribute__((always_inline)) inline bool TakeBytes(CLineFill& line, const unsigned char* stop,
                                                     char* t) {
    for (const unsigned char* p = line.in; p < stop;) {
        const unsigned char b = *p++;
        std::memcpy(t + line.length, ESCAPES.entry[b], 4);
        line.length += static_cast<std::size_t>(ESCAPES.entry[b][3]);
        if (line.length >= WINDOW || b == '\r' || b == '\n') {
            line.in = p;
            line.hardEnd = b == '\r' || b == '\n';
            return false;
        }
    }
    line.in = stop;
    return true;
}

// Works on a copy of everything it changes: the character stores could alias the caller's
// objects, which would force a reload of them after each store.
__attribute__((always_inline)) inline CLineFill FillLine(const unsigned char* in,
                                                         const unsigned char* end, char* t) {
    CLineFill line;
    line.in = in;
#if defined(__SSE2__)
    // The plain bytes among the next sixteen go out as they are with one store, then the first
    // byte that is not plain through its table entry.
    while (end - line.in >= 16) {
        const unsigned special = NotPlain(line.in);
        const auto run = static_cast<std::size_t>(__builtin_ctz(special | 0x10000u));
        std::memcpy(t + line.length, line.in, 16);
        if (line.length + run >= WINDOW) {
            line.in += WINDOW - line.length;
            line.length = WINDOW;
            return line;
        }
        line.in += run;
        line.length += run;
        if (run < 16 && !TakeBytes(line, line.in + 1, t)) {
            return line;
        }
    }
#endif
    TakeBytes(line, end, t);
    return line;
}

// Where a line of escaped text t[0..length) that is too long is cut: the index of its last
// character, just after white space or a complete escape, else a forced cut that keeps escapes
// whole. (Before the line, t[-1] never is "=": lines end after whole escapes.)
std::size_t FindCut(const char* t) {
    for (std::size_t j = WINDOW - 1; j >= 1; --j) {
        if (IsSpaceOrTab(t[j]) || (j >= 2 && t[j - 2] == '=')) {
            return j;
        }
    }
    // Every "=" in the escaped text begins a triple; cutting at the "=" itself or just after it
    // would leave "=" followed by the soft break, which no decoder can read back.
    if (t[FORCED_CUT] == '=') {
        return FORCED_CUT - 1;
    }
    if (t[FORCED_CUT - 1] == '=') {
        return FORCED_CUT - 2;
    }
    return FORCED_CUT;
}

// Ends the too long line of length characters at t with a soft break where FindCut says, gives
// back the bytes (before in) whose characters fell after the cut, and returns the end.
char* CutLine(char* t, std::size_t length, const unsigned char*& in) {
    const std::size_t cut = FindCut(t);
    for (std::size_t kept = length; kept > cut + 1;) {
        kept -= static_cast<std::size_t>(ESCAPES.entry[*--in][3]);
    }
    std::memcpy(t + cut + 1, "=\r\n", 3);
    return t + cut + 4;
}

// The encoder's one loop, line by line straight into out from index used, and returns the end of
// what it wrote. out is only lengthened, never shortened: what it holds after used serves as room.
// With measure false the room is not measured beforehand, which saves a pass over text: for
// a buffer reused piece after piece the room kept from the last piece mostly suffices, and the
// loop grows it when it does not.
std::size_t EncodeAt(std::string& out, std::size_t used, std::string_view text, bool measure) {
    auto* in = reinterpret_cast<const unsigned char*>(text.data());
    const unsigned char* const end = in + text.size();
    // Room for the result: the size escaped, with soft breaks at most every 79 characters but
    // possibly sooner after white space; one every 72 is assumed, and the rare text with more
    // grows the buffer.
    const std::size_t escaped = measure ? EscapedSize(text) : text.size() + text.size() / 8;
    const std::size_t room = used + escaped + escaped / 24 + LINE_ROOM;
    if (out.size() < room) {
        out.resize(room);
    }
    while (in < end) {
        if (out.size() - used < LINE_ROOM) {
            out.resize(std::max(2 * out.size(), used + LINE_ROOM));
        }
        char* o = out.data() + used;
        const CLineFill line = FillLine(in, end, o);
        in = line.in;
        const bool fits = line.hardEnd || (in == end && line.length <= WINDOW);
        if (fits) {
            o += line.length;
        } else {
            o = CutLine(o, line.length, in);
        }
        used = static_cast<std::size_t>(o - out.data());
    }
    return used;
}

void AppendEncoded(std::string& out, std::string_view text) {
    out.resize(EncodeAt(out, out.size(), text, true));
}

}  // namespace

char HexDigit(unsigned value) {
    static constexpr char DIGITS[] = "0123456789ABCDEF";
    return DIGITS[value & 15u];
}

std::string EncodeQuotedPrintable(std::string_view text) {
    std::string out;
    AppendEncoded(out, text);
    return out;
}

void AppendQuotedPrintable(std::string& out, std::string_view text) {
    AppendEncoded(out, text);
}

std::size_t EncodeQuotedPrintableOver(std::string& buffer, std::string_view text) {
    return EncodeAt(buffer, 0, text, false);
}

std::size_t QuotedPrintablePieceEnd(std::string_view text, std::size_t from) {
    if (text.size() - from <= QP_PIECE) {
        return text.size();
    }
    const std::size_t lineEnd = text.find_first_of("\r\n", from + QP_PIECE - 1);
    return lineEnd == std::string_view::npos ? text.size() : lineEnd + 1;
}

std::uint64_t QuotedPrintableSize(std::string_view text) {
    std::string scratch;
    std::uint64_t size = 0;
    for (std::size_t from = 0; from < text.size();) {
        const std::size_t end = QuotedPrintablePieceEnd(text, from);
        size += EncodeAt(scratch, 0, text.substr(from, end - from), false);
        from = end;
    }
    return size;
}

}  // namespace corvelin
