// UTF-8 <-> UTF-16 with replacement of malformed input, for code page 65001.
#pragma once

#include <string>
#include <string_view>

namespace corvelin::utf8 {

// Appends the UTF-16 form of bytes to out. Each maximal ill-formed subsequence (a stray
// continuation byte, a truncated sequence, an overlong form, an encoded surrogate, a value above
// U+10FFFF) becomes one U+FFFD, as Unicode 15 section 3.9 recommends; invalid reports whether that
// happened.
void Decode(std::string_view bytes, std::u16string& out, bool& invalid);

// As Decode, written at out, which must have room for bytes.size() units (no more are ever
// needed); returns the end of what was written. Runs of ASCII go sixteen bytes at a time.
char16_t* DecodeInto(std::string_view bytes, char16_t* out, bool& invalid);

// Appends the UTF-8 form of text to out; an unpaired surrogate becomes U+FFFD (EF BF BD) and
// sets replaced.
void Encode(std::u16string_view text, std::string& out, bool& replaced);

// As Encode, written at out, which must have room for 3 * text.size() bytes; returns the end. A
// high surrogate as the last unit counts as unpaired, so a caller that converts in pieces keeps
// pairs together. Runs of ASCII go sixteen units at a time.
char* EncodeInto(std::u16string_view text, char* out, bool& replaced);

}  // namespace corvelin::utf8
