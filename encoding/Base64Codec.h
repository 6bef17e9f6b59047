// Base64 coder (RFC 4648 §4 alphabet, "=" pad) with one byte buffer and one text buffer.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/Types.h"

namespace corvelin {

// The work record of one group: up to four values, how many characters or bytes they stand for,
// and (when decoding) how many of those characters were "=" pads and whether pads have ended the
// data.
struct Base64Group {
    BYTE values[4] = {0, 0, 0, 0};
    BYTE count = 0;
    BYTE pads = 0;
    bool ended = false;
};

// Turns bytes into one unbroken run of base64 characters and back. An encode fills the text buffer
// from bytes (the byte buffer receives a copy of the input); a decode fills the byte buffer from
// text (the text buffer receives the input without the skipped characters). Both buffers are
// always followed by zero bytes, so either may be read as a zero-terminated text. Buffers keep
// their capacity between uses. Not for sharing between threads; the decode table is a constant.
//
// Decoding is lenient: the skipped characters (see IsSkipped) may stand anywhere, even inside a
// group; any other character outside the alphabet (bytes 0x80-0xFF among them) is ignored. "="
// marks the end of the data (RFC 4648 §3.3, RFC 2045 §6.8): the pads that complete a group of two
// or three characters end it, and whatever follows them is not decoded (the text buffer still
// receives it, filtered). A "=" that cannot pad (the first or second character of a group, or one
// that an alphabet character follows before the group is complete) is ignored. A group of m
// characters (m < 4, at the end) yields m - 1 bytes, so the result never exceeds three quarters of
// the input.
class CBase64Codec {
public:
    // Largest input length that Encode accepts: its text buffer is sized for twice the input and
    // must fit a 32-bit capacity. Longer inputs throw std::length_error.
    static constexpr DWORD MAX_ENCODE_INPUT = 0x7FFFF000u - 1u;

    CBase64Codec() = default;
    CBase64Codec(const CBase64Codec&) = delete;
    CBase64Codec& operator=(const CBase64Codec&) = delete;
    virtual ~CBase64Codec();

    // Zero-terminated text; a null pointer leaves the object unchanged.
    virtual void Encode(const char* text);
    virtual void Encode(const void* data, DWORD length);
    // Encodes length bytes straight from data (no copy of them is taken) into the text buffer in
    // lines of lineLength characters, each ending in CR LF, the last (shorter) one too; no bytes
    // give an empty text. The byte buffer is left as it was. lineLength must be a positive
    // multiple of 4 (76 for MIME bodies, RFC 2045 §6.8), else std::invalid_argument; inputs above
    // MAX_ENCODE_INPUT throw std::length_error.
    void EncodeLines(const void* data, DWORD length, DWORD lineLength);
    // The number of characters that EncodeLinesInto writes (and EncodeLines holds) for length
    // bytes in lines of lineLength characters.
    static std::uint64_t EncodedLinesSize(std::uint64_t length, DWORD lineLength);
    // Writes what EncodeLines would hold, without any buffer of a coder: exactly
    // EncodedLinesSize(length, lineLength) characters at out (no terminator), reading only
    // [data, data + length); returns their end. For writers that render into a buffer sized
    // beforehand. lineLength as for EncodeLines.
    static char* EncodeLinesInto(const void* data, std::size_t length, DWORD lineLength, char* out);
    // Frees both buffers; the coder is then as if new (null data, sizes 0). For owners that keep
    // a coder beside data they render once and do not want its buffers held meanwhile.
    void ReleaseBuffers();

    // Zero-terminated text; a null pointer leaves the object unchanged. Inputs of 4 GiB less
    // 4 KiB and more throw std::length_error (no 32-bit capacity holds them).
    virtual void Decode(const char* text);
    virtual void Decode(const void* data, DWORD length);

    // Null before the first encode or decode.
    virtual const BYTE* GetDecodedData() const { return m_decoded; }
    virtual const char* GetEncodedData() const { return m_encoded; }
    virtual DWORD GetDecodedSize() const { return m_decodedSize; }
    virtual DWORD GetEncodedSize() const { return m_encodedSize; }

    // Make room for n bytes: the buffer is replaced only when its capacity is not above n (so
    // that n bytes of contents leave a zero after them), by one of (n / 4096 + 1) * 4096 bytes;
    // then the whole buffer is zeroed and its size set to 0.
    virtual void AllocEncoded(DWORD n);
    virtual void AllocDecoded(DWORD n);

    // Inputs may point into this coder's own buffers (an earlier result is read before it is
    // cleared).
    // AllocEncoded(length), then keeps every input byte that IsSkipped does not drop.
    virtual void SetEncodedInput(const void* data, DWORD length);
    // AllocDecoded(length), then copies the bytes.
    virtual void SetDecodedInput(const void* data, DWORD length);

    // Writes four characters for group.count (1-3) bytes, with "=" for the missing ones.
    virtual void EncodeGroup(const Base64Group& group, char* out);
    // Writes the bytes that the group's values encode and returns their number: count - 1 for a
    // short group and 3 for a whole one (count 4), less one for each pad. The values are six-bit
    // values with 0 standing for a pad. The bytes after those written are left alone.
    virtual DWORD DecodeGroup(const Base64Group& group, BYTE* out);
    // Three bytes (group.values[0..2]) to four six-bit values, most significant first.
    virtual void SplitGroup(Base64Group& out, const Base64Group& group);
    // Four six-bit values to three bytes (out.values[0..2]), most significant first.
    virtual void JoinGroup(Base64Group& out, const Base64Group& group);

    // True for the bytes 7-13 (BEL, BS, TAB, LF, VT, FF, CR) and 32 (space).
    virtual bool IsSkipped(unsigned char ch) const;

private:
    BYTE* m_decoded = nullptr;
    char* m_encoded = nullptr;
    DWORD m_decodedCapacity = 0;
    DWORD m_encodedCapacity = 0;
    DWORD m_decodedSize = 0;
    DWORD m_encodedSize = 0;
    // One past the last byte that may be non-zero; everything after it is known to be zero.
    DWORD m_decodedDirty = 0;
    DWORD m_encodedDirty = 0;
};

}  // namespace corvelin
