// The inner loops of CBase64Codec: whole-group encoding, filtering of skipped characters and
// group decoding, each with a vector path where the processor has AVX2 and a table-driven scalar
// path elsewhere. Both paths give identical results.
#pragma once

#include "encoding/Base64Codec.h"

namespace corvelin::base64 {

// The standard alphabet; index 64 is the zero terminator.
inline constexpr char ALPHABET[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// True for the bytes 7-13 and 32.
bool IsSkippedByte(unsigned char c);

// Encodes the whole groups of three bytes in [in, in + n) (the last n % 3 bytes are left) and
// returns the end of the text written at out.
char* EncodeRun(const BYTE* in, DWORD n, char* out);

// Copies the bytes of [in, in + n) that are not skipped to out and returns their number. Bytes
// after the kept ones, up to out + n, may be overwritten with scratch.
DWORD FilterRun(const unsigned char* in, DWORD n, char* out);

// Decodes n filtered characters at out, continuing the unfinished group (count 0 when none) and
// leaving the unfinished end in it. Returns the end of the bytes written; up to 32 bytes after it
// may hold scratch. The destination must have room for 3 * n / 4 + 32 bytes.
BYTE* DecodeRun(const unsigned char* in, DWORD n, Base64Group& group, BYTE* out);

// Turns the vector paths on (the default where the processor has AVX2) or off, process-wide, and
// returns the previous setting. Tests use it to check both paths against each other.
bool EnableVectorPaths(bool on);

// The bytes that a finished group encodes (see CBase64Codec::DecodeGroup); returns their number.
DWORD JoinGroupBytes(const Base64Group& group, BYTE* out);

}  // namespace corvelin::base64
