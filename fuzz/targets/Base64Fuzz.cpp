// The base64 coder. Round trip: the encoding of any bytes is one unbroken run of alphabet
// characters and pads, four per group, and decodes to the bytes again, also when more text
// follows its padding. Any text: the decoder yields at most three quarters of it, its buffers
// stay zero-terminated, and white space and other characters outside the alphabet are ignored
// (RFC 4648 §3.3), so the text decodes as it does with them taken out.
#include <cstring>
#include <string>

#include "encoding/Base64Codec.h"
#include "fuzz/FuzzInput.h"
#include "fuzz/FuzzTarget.h"

namespace {

bool InAlphabet(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
           c == '/';
}

bool Ignored(unsigned char c) {
    return !InAlphabet(c) && c != '=';
}

std::string Decoded(corvelin::CBase64Codec& codec, std::string_view text) {
    codec.Decode(text.data(), static_cast<DWORD>(text.size()));
    const DWORD size = codec.GetDecodedSize();
    FUZZ_CHECK(std::size_t{size} * 4 <= text.size() * 3);
    FUZZ_CHECK(codec.GetDecodedData() == nullptr || codec.GetDecodedData()[size] == 0);
    const auto* data = reinterpret_cast<const char*>(codec.GetDecodedData());
    return data != nullptr ? std::string(data, size) : std::string();
}

void CheckRoundTrip(std::string_view bytes) {
    corvelin::CBase64Codec codec;
    codec.Encode(bytes.data(), static_cast<DWORD>(bytes.size()));
    const std::string encoded(codec.GetEncodedData(), codec.GetEncodedSize());
    FUZZ_CHECK(encoded.size() == (bytes.size() + 2) / 3 * 4);
    FUZZ_CHECK(std::strlen(codec.GetEncodedData()) == encoded.size());
    for (std::size_t i = 0; i < encoded.size(); ++i) {
        const auto c = static_cast<unsigned char>(encoded[i]);
        FUZZ_CHECK(InAlphabet(c) || (c == '=' && i + 2 >= encoded.size()));
    }
    corvelin::CBase64Codec decoder;
    FUZZ_CHECK(Decoded(decoder, encoded) == bytes);
    // Padding ends the data: what follows it is not decoded.
    if (encoded.ends_with('=')) {
        FUZZ_CHECK(Decoded(decoder, encoded + "Zm9v\r\n") == bytes);
    }
}

void CheckArbitraryText(std::string_view text) {
    corvelin::CBase64Codec codec;
    const std::string whole = Decoded(codec, text);
    std::string kept;
    for (const char c : text) {
        if (!Ignored(static_cast<unsigned char>(c))) {
            kept.push_back(c);
        }
    }
    corvelin::CBase64Codec other;
    FUZZ_CHECK(Decoded(other, kept) == whole);
}

}  // namespace

CORVELIN_FUZZ_TARGET(base64) {
    CheckRoundTrip(input);
    CheckArbitraryText(input);
}
