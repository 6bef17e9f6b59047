#include "encoding/Base64Text.h"

#include <algorithm>
#include <memory>
#include <stdexcept>

#include "encoding/Base64Codec.h"
#include "encoding/Base64Kernels.h"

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

namespace {

// Characters decoded per slice: the skipped-characters scratch stays in cache.
constexpr std::size_t DECODE_SLICE = 64 * 1024;
// What the decoder may write after its result.
constexpr std::size_t DECODE_SCRATCH = 32;

}  // namespace

std::size_t Base64DecodeRoom(std::size_t size) {
    return (size + 3) / 4 * 3 + 3 + DECODE_SCRATCH;
}

// The unfinished group runs on from slice to slice, so slices decode as the whole text does.
std::size_t DecodeBase64Into(std::string_view text, BYTE* out) {
    const auto scratch = std::make_unique_for_overwrite<char[]>(DECODE_SLICE);
    const auto* in = reinterpret_cast<const unsigned char*>(text.data());
    BYTE* end = out;
    Base64Group group;
    for (std::size_t at = 0; at < text.size(); at += DECODE_SLICE) {
        const auto n = static_cast<DWORD>(std::min(DECODE_SLICE, text.size() - at));
        char* filtered = scratch.get();
        end = base64::DecodeText(in + at, n, filtered, group, end);
    }
    if (group.count > 0) {
        end += base64::JoinGroupBytes(group, end);
    }
    return static_cast<std::size_t>(end - out);
}

}  // namespace corvelin
