#include "encoding/Base64Codec.h"

#include "encoding/Base64Kernels.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>
#include <stdexcept>
#include <vector>

namespace corvelin {

namespace {

constexpr std::uint64_t BUFFER_STEP = 4096;
// Vector stores may leave up to this many scratch bytes after a decoded result.
constexpr DWORD DECODE_SCRATCH = 32;

void CheckLineLength(DWORD lineLength) {
    if (lineLength == 0 || lineLength % 4 != 0) {
        throw std::invalid_argument("base64 line length must be a positive multiple of 4");
    }
}

DWORD CapacityFor(DWORD n) {
    const std::uint64_t capacity = (n / BUFFER_STEP + 1) * BUFFER_STEP;
    if (capacity > 0xFFFFFFFFu) {
        throw std::length_error("base64 buffer beyond 32-bit size");
    }
    return static_cast<DWORD>(capacity);
}

// Makes room for n bytes and the zero byte after them: a buffer is kept only when it is larger
// than n, so that a result of n bytes, however it was reached, is still followed by a zero. A new
// buffer comes zeroed from calloc and has no written bytes yet.
template <typename T>
void Grow(T*& buffer, DWORD& capacity, DWORD& dirty, DWORD n) {
    if (buffer != nullptr && capacity > n) {
        return;
    }
    const DWORD newCapacity = CapacityFor(n);
    std::free(buffer);
    buffer = nullptr;
    capacity = 0;
    dirty = 0;
    buffer = static_cast<T*>(std::calloc(newCapacity, 1));
    if (buffer == nullptr) {
        throw std::bad_alloc();
    }
    capacity = newCapacity;
}

// After written bytes of new content (and possibly scratch bytes up to touched): every byte
// after the content is zero again. Only the stretch that earlier contents or scratch writes
// dirtied needs clearing, which keeps repeated use from zeroing whole buffers.
template <typename T>
void Settle(T* buffer, DWORD& dirty, DWORD written, DWORD touched) {
    const DWORD high = std::max(dirty, touched);
    if (high > written) {
        std::memset(buffer + written, 0, high - written);
    }
    dirty = written;
}

// Input that lies inside one of the buffers about to be rewritten (a caller passing back a
// result of this very coder) is copied aside first.
bool Inside(const void* data, const void* buffer, DWORD capacity) {
    const auto* p = static_cast<const unsigned char*>(data);
    const auto* begin = static_cast<const unsigned char*>(buffer);
    return buffer != nullptr && !std::less<>()(p, begin) && std::less<>()(p, begin + capacity);
}

const unsigned char* SafeInput(const void* data, DWORD length, const void* first,
                               DWORD firstCapacity, const void* second, DWORD secondCapacity,
                               std::vector<unsigned char>& copy) {
    const auto* p = static_cast<const unsigned char*>(data);
    if (length == 0 ||
        !(Inside(data, first, firstCapacity) || Inside(data, second, secondCapacity))) {
        return p;
    }
    copy.assign(p, p + length);
    return copy.data();
}

}  // namespace

CBase64Codec::~CBase64Codec() {
    std::free(m_decoded);
    std::free(m_encoded);
}

void CBase64Codec::Encode(const char* text) {
    if (text != nullptr) {
        Encode(text, static_cast<DWORD>(std::strlen(text)));
    }
}

void CBase64Codec::Decode(const char* text) {
    if (text != nullptr) {
        Decode(text, static_cast<DWORD>(std::strlen(text)));
    }
}

// Same result as SetDecodedInput followed by encoding the copy; the copy is written by the
// encoding loop itself, from the bytes it has just read.
void CBase64Codec::Encode(const void* data, DWORD length) {
    if (length > MAX_ENCODE_INPUT) {
        throw std::length_error("base64 input too long");
    }
    std::vector<unsigned char> copy;
    const unsigned char* in =
        SafeInput(data, length, m_decoded, m_decodedCapacity, m_encoded, m_encodedCapacity, copy);
    Grow(m_decoded, m_decodedCapacity, m_decodedDirty, length);
    Grow(m_encoded, m_encodedCapacity, m_encodedDirty, 2 * length);
    char* out = base64::EncodeRunCopying(in, length, m_encoded, m_decoded);
    const DWORD left = length % 3;
    if (left > 0) {
        Base64Group group;
        group.count = static_cast<BYTE>(left);
        std::memcpy(group.values, m_decoded + length - left, left);
        EncodeGroup(group, out);
        out += 4;
    }
    m_decodedSize = length;
    m_encodedSize = static_cast<DWORD>(out - m_encoded);
    Settle(m_decoded, m_decodedDirty, length, length);
    Settle(m_encoded, m_encodedDirty, m_encodedSize, m_encodedSize);
}

void CBase64Codec::EncodeLines(const void* data, DWORD length, DWORD lineLength) {
    CheckLineLength(lineLength);
    if (length > MAX_ENCODE_INPUT) {
        throw std::length_error("base64 input too long");
    }
    const std::uint64_t size = base64::LinesSize(length, lineLength);
    if (size >= 0xFFFFFFFFu - BUFFER_STEP) {
        throw std::length_error("base64 text beyond 32-bit size");
    }
    // Only the text buffer is rewritten, so only input inside it needs setting aside.
    std::vector<unsigned char> copy;
    const unsigned char* in =
        SafeInput(data, length, m_encoded, m_encodedCapacity, nullptr, 0, copy);
    Grow(m_encoded, m_encodedCapacity, m_encodedDirty, static_cast<DWORD>(size));
    m_encodedSize =
        static_cast<DWORD>(base64::EncodeLines(in, length, lineLength, m_encoded) - m_encoded);
    Settle(m_encoded, m_encodedDirty, m_encodedSize, m_encodedSize);
}

std::uint64_t CBase64Codec::EncodedLinesSize(std::uint64_t length, DWORD lineLength) {
    CheckLineLength(lineLength);
    return base64::LinesSize(length, lineLength);
}

char* CBase64Codec::EncodeLinesInto(const void* data, std::size_t length, DWORD lineLength,
                                    char* out) {
    CheckLineLength(lineLength);
    return base64::EncodeLines(static_cast<const BYTE*>(data), length, lineLength, out);
}

void CBase64Codec::ReleaseBuffers() {
    std::free(m_decoded);
    std::free(m_encoded);
    m_decoded = nullptr;
    m_encoded = nullptr;
    m_decodedCapacity = 0;
    m_encodedCapacity = 0;
    m_decodedSize = 0;
    m_encodedSize = 0;
    m_decodedDirty = 0;
    m_encodedDirty = 0;
}

// Same result as SetEncodedInput followed by decoding the filtered text, done in one pass that
// writes the filtered text and the bytes together.
void CBase64Codec::Decode(const void* data, DWORD length) {
    std::vector<unsigned char> copy;
    const unsigned char* in =
        SafeInput(data, length, m_decoded, m_decodedCapacity, m_encoded, m_encodedCapacity, copy);
    Grow(m_encoded, m_encodedCapacity, m_encodedDirty, length);
    Grow(m_decoded, m_decodedCapacity, m_decodedDirty, length);
    char* filtered = m_encoded;
    Base64Group group;
    BYTE* out = base64::DecodeText(in, length, filtered, group, m_decoded);
    if (group.count > 0) {
        out += DecodeGroup(group, out);
    }
    m_encodedSize = static_cast<DWORD>(filtered - m_encoded);
    m_decodedSize = static_cast<DWORD>(out - m_decoded);
    Settle(m_encoded, m_encodedDirty, m_encodedSize, length);
    // Scratch bytes of the last vector or word store may follow the result.
    Settle(m_decoded, m_decodedDirty, m_decodedSize, m_decodedSize + DECODE_SCRATCH);
}

void CBase64Codec::AllocEncoded(DWORD n) {
    Grow(m_encoded, m_encodedCapacity, m_encodedDirty, n);
    Settle(m_encoded, m_encodedDirty, 0, 0);
    m_encodedSize = 0;
}

void CBase64Codec::AllocDecoded(DWORD n) {
    Grow(m_decoded, m_decodedCapacity, m_decodedDirty, n);
    Settle(m_decoded, m_decodedDirty, 0, 0);
    m_decodedSize = 0;
}

void CBase64Codec::SetEncodedInput(const void* data, DWORD length) {
    std::vector<unsigned char> copy;
    const unsigned char* in =
        SafeInput(data, length, m_encoded, m_encodedCapacity, nullptr, 0, copy);
    Grow(m_encoded, m_encodedCapacity, m_encodedDirty, length);
    m_encodedSize = base64::FilterRun(in, length, m_encoded);
    Settle(m_encoded, m_encodedDirty, m_encodedSize, length);
}

void CBase64Codec::SetDecodedInput(const void* data, DWORD length) {
    std::vector<unsigned char> copy;
    const unsigned char* in =
        SafeInput(data, length, m_decoded, m_decodedCapacity, nullptr, 0, copy);
    Grow(m_decoded, m_decodedCapacity, m_decodedDirty, length);
    if (length > 0) {
        std::memcpy(m_decoded, in, length);
    }
    m_decodedSize = length;
    Settle(m_decoded, m_decodedDirty, length, length);
}

void CBase64Codec::EncodeGroup(const Base64Group& group, char* out) {
    Base64Group split;
    SplitGroup(split, group);
    for (int i = 0; i < 4; ++i) {
        out[i] = base64::ALPHABET[split.values[i] & 63u];
    }
    if (group.count == 1) {
        out[2] = '=';
    }
    if (group.count <= 2) {
        out[3] = '=';
    }
}

DWORD CBase64Codec::DecodeGroup(const Base64Group& group, BYTE* out) {
    Base64Group joined;
    JoinGroup(joined, group);
    const int whole = group.count >= 4 ? 3 : group.count - 1;
    const int k = std::max(whole - group.pads, 0);
    std::memcpy(out, joined.values, static_cast<std::size_t>(k));
    return static_cast<DWORD>(k);
}

void CBase64Codec::SplitGroup(Base64Group& out, const Base64Group& group) {
    const BYTE* b = group.values;
    out.values[0] = static_cast<BYTE>(b[0] >> 2);
    out.values[1] = static_cast<BYTE>(((b[0] & 0x03u) << 4) | (b[1] >> 4));
    out.values[2] = static_cast<BYTE>(((b[1] & 0x0Fu) << 2) | (b[2] >> 6));
    out.values[3] = static_cast<BYTE>(b[2] & 0x3Fu);
    out.count = 4;
}

void CBase64Codec::JoinGroup(Base64Group& out, const Base64Group& group) {
    const BYTE* v = group.values;
    out.values[0] = static_cast<BYTE>((v[0] << 2) | (v[1] >> 4));
    out.values[1] = static_cast<BYTE>((v[1] << 4) | (v[2] >> 2));
    out.values[2] = static_cast<BYTE>((v[2] << 6) | v[3]);
    out.count = 3;
}

bool CBase64Codec::IsSkipped(unsigned char ch) const {
    return base64::IsSkippedByte(ch);
}

}  // namespace corvelin
