// Base64 decoding of received text parts into a narrow text (RFC 2045 §6.8).
#pragma once

#include <string>
#include <string_view>

namespace corvelin {

class CBase64Codec;

// Appends the bytes that the base64 text encodes to out, decoded leniently by codec (line
// breaks, spaces and characters outside the alphabet skipped; see CBase64Codec), exactly
// GetDecodedSize of them: padding adds no zero bytes, and the result may hold zero bytes.
// codec is left holding the decoding. Texts of 4 GiB - 4 KiB and more throw std::length_error.
void AppendBase64Decoded(std::string_view text, std::string& out, CBase64Codec& codec);

// Replaces text by the bytes it encodes (AppendBase64Decoded with a codec of its own).
void DecodeBase64Text(std::string& text);

}  // namespace corvelin
