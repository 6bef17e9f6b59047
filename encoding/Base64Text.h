// Base64 decoding of received text parts into a narrow text (RFC 2045 §6.8).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/Types.h"

namespace corvelin {

class CBase64Codec;

// Appends the bytes that the base64 text encodes to out, decoded leniently by codec (line
// breaks, spaces and characters outside the alphabet skipped; see CBase64Codec), exactly
// GetDecodedSize of them: padding adds no zero bytes, and the result may hold zero bytes.
// codec is left holding the decoding. Texts of 4 GiB - 4 KiB and more throw std::length_error.
void AppendBase64Decoded(std::string_view text, std::string& out, CBase64Codec& codec);

// Replaces text by the bytes it encodes (AppendBase64Decoded with a codec of its own).
void DecodeBase64Text(std::string& text);

// The room DecodeBase64Into needs for size characters of text: the most bytes they encode and
// the scratch the decoder may write after them.
std::size_t Base64DecodeRoom(std::size_t size);

// Decodes text as AppendBase64Decoded does, straight into out (Base64DecodeRoom(text.size())
// bytes), and returns the number of bytes: the text goes through in slices, so nothing but out
// and one slice's scratch is written, for a decoded attachment that is to be held once.
std::size_t DecodeBase64Into(std::string_view text, BYTE* out);

}  // namespace corvelin
