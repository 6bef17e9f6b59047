// The inner loops of CBase64Codec: whole-group encoding (flat or in lines), filtering of skipped
// characters and decoding, each with a vector path where the processor has AVX2 and a
// table-driven scalar path elsewhere. Both paths give identical results.
#pragma once

#include <cstddef>
#include <cstdint>

#include "encoding/Base64Codec.h"

namespace corvelin::base64 {

// The standard alphabet; index 64 is the zero terminator.
inline constexpr char ALPHABET[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// True for the bytes 7-13 and 32.
bool IsSkippedByte(unsigned char c);

// Encodes the whole groups of three bytes in [in, in + n) (the last n % 3 bytes are left) and
// returns the end of the text written at out. Reads and writes nothing outside those ranges.
char* EncodeRun(const BYTE* in, DWORD n, char* out);

// As EncodeRun, and copies all n bytes (the last n % 3 too) to copy in the same pass.
char* EncodeRunCopying(const BYTE* in, DWORD n, char* out, BYTE* copy);

// Characters that EncodeLines writes for n bytes.
std::uint64_t LinesSize(std::uint64_t n, DWORD lineLength);

// The whole encoding of [in, in + n), pads included, in lines of lineLength characters (a
// positive multiple of 4), each ending in CR LF, the last (shorter) one too. Writes exactly
// LinesSize(n, lineLength) characters at out and returns their end; reads only [in, in + n).
char* EncodeLines(const BYTE* in, std::size_t n, DWORD lineLength, char* out);

// Copies the bytes of [in, in + n) that are not skipped to out and returns their number. Bytes
// after the kept ones, up to out + n, may be overwritten with scratch.
DWORD FilterRun(const unsigned char* in, DWORD n, char* out);

// Decodes n characters of text in one pass: every character that is not skipped is copied to
// filtered (which is advanced past them), and the bytes they encode go to out, continuing the
// unfinished group (count 0 when none) and leaving the unfinished end in it. Returns the end of
// the bytes written. Scratch may follow both results: up to filtered + n (n as at the call) and
// up to 32 bytes after the returned end; out must have room for 3 * n / 4 + 32 bytes.
BYTE* DecodeText(const unsigned char* in, DWORD n, char*& filtered, Base64Group& group, BYTE* out);

// Turns the vector paths on (the default where the processor has AVX2) or off, process-wide, and
// returns the previous setting. Tests use it to check both paths against each other.
bool EnableVectorPaths(bool on);

// The bytes that a finished group encodes (see CBase64Codec::DecodeGroup); returns their number.
DWORD JoinGroupBytes(const Base64Group& group, BYTE* out);

}  // namespace corvelin::base64
