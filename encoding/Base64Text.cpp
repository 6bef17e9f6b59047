#include "encoding/Base64Text.h"

#include <stdexcept>

#include "encoding/Base64Codec.h"

namespace corvelin {

void AppendBase64Decoded(std::string_view text, std::string& out, CBase64Codec& codec) {
    // The coder counts in 32 bits; refuse what it cannot count rather than cut the text.
    if (text.size() > 0xFFFFFFFFu) {
        throw std::length_error("base64 text beyond 32-bit size");
    }
    codec.Decode(text.data(), static_cast<DWORD>(text.size()));
    out.append(reinterpret_cast<const char*>(codec.GetDecodedData()), codec.GetDecodedSize());
}

void DecodeBase64Text(std::string& text) {
    CBase64Codec codec;
    std::string decoded;
    AppendBase64Decoded(text, decoded, codec);
    text.swap(decoded);
}

}  // namespace corvelin
