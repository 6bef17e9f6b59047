// Helpers that turn one fuzz input into the arguments a target needs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace corvelin::fuzz {

// Takes the first byte off `input` (0 when it is empty), for choices such as split points.
inline std::uint8_t TakeByte(std::string_view& input) {
    if (input.empty()) {
        return 0;
    }
    const auto byte = static_cast<std::uint8_t>(input.front());
    input.remove_prefix(1);
    return byte;
}

// The input's bytes as UTF-16 units, two bytes each (little-endian; an odd last byte alone).
inline std::u16string Utf16Units(std::string_view input) {
    std::u16string out;
    out.reserve(input.size() / 2 + 1);
    for (std::size_t i = 0; i < input.size(); i += 2) {
        const auto low = static_cast<unsigned char>(input[i]);
        const unsigned high = i + 1 < input.size() ? static_cast<unsigned char>(input[i + 1]) : 0u;
        out.push_back(static_cast<char16_t>(low | (high << 8)));
    }
    return out;
}

// The input's bytes as UTF-16 units, one each (so ASCII-heavy seeds stay readable).
inline std::u16string WidenBytes(std::string_view input) {
    std::u16string out;
    out.reserve(input.size());
    for (const char c : input) {
        out.push_back(static_cast<char16_t>(static_cast<unsigned char>(c)));
    }
    return out;
}

}  // namespace corvelin::fuzz
