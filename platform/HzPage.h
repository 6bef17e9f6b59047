// Code page 52936 (HZ, RFC 1843): GB 2312 written in seven bits, "~{" and "~}" around the runs
// of Chinese characters. The C library has no HZ converter, so this one reads and writes the
// shifts itself and leaves the characters to its GB 2312 page (EUC-CN: each byte of a run plus
// 0x80).
#pragma once

#include <string>
#include <string_view>

#include "platform/Types.h"

namespace corvelin::hzpage {

constexpr UINT CODE_PAGE = 52936;

// True when the GB 2312 page beneath is available in both directions.
bool IsAvailable();

// Appends the UTF-16 form of bytes to out. "~~" is a tilde and "~" before a line end joins the
// lines (RFC 1843 §2); a line end inside a run ends the run too. A "~" before anything else, a
// byte above 0x7F, and a pair that GB 2312 does not define each become U+FFFD and set invalid.
// False (out unchanged) when the page is not available.
bool Decode(std::string_view bytes, std::u16string& out, bool& invalid);

// Appends the HZ form of text to out, every run closed by "~}" and every tilde doubled. A
// character GB 2312 cannot write becomes defaultChar and sets usedDefault. False (out unchanged)
// when the page is not available.
bool Encode(std::u16string_view text, std::string& out, char defaultChar, bool& usedDefault);

}  // namespace corvelin::hzpage
