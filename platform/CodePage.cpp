#include "platform/CodePage.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "platform/Bstr.h"
#include "platform/Cp1252.h"
#include "platform/IconvPage.h"
#include "platform/LastError.h"
#include "platform/TextBlock.h"
#include "platform/Utf8.h"

namespace {

constexpr UINT DEFAULT_CODE_PAGE = 1252;

thread_local UINT t_codePage = DEFAULT_CODE_PAGE;

UINT Resolve(UINT codePage) {
    return codePage == CP_ACP || codePage == CP_THREAD_ACP ? t_codePage : codePage;
}

constexpr std::size_t BLOCK = corvelin::textblock::SIZE;

// True when a block of bytes holds none of 0x80-0x9F, the bytes that are not their own character.
bool IsLatin1Block(const unsigned char* in) {
    unsigned char high = 0;
    for (std::size_t k = 0; k < BLOCK; ++k) {
        high |= corvelin::cp1252::IsHighControl(in[k]) ? 1 : 0;
    }
    return high == 0;
}

// True when a block of units holds only characters that are their own byte in page 1252.
bool IsLatin1Block(const char16_t* in) {
    unsigned char outside = 0;
    for (std::size_t k = 0; k < BLOCK; ++k) {
        const unsigned unit = in[k];
        outside |= unit > 0xFF || corvelin::cp1252::IsHighControl(unit) ? 1 : 0;
    }
    return outside == 0;
}

// Bytes of page 1252 to UTF-16 at out (one unit a byte). A block without any of the bytes
// 0x80-0x9F widens as it is; the others go through the table.
void WidenCp1252(const unsigned char* in, std::size_t n, char16_t* out) {
    std::size_t i = 0;
    for (; n - i >= BLOCK; i += BLOCK) {
        if (IsLatin1Block(in + i)) {
            corvelin::textblock::Widen(in + i, out + i);
        } else {
            for (std::size_t k = 0; k < BLOCK; ++k) {
                out[i + k] = corvelin::cp1252::ByteToWide(in[i + k]);
            }
        }
    }
    for (; i < n; ++i) {
        out[i] = corvelin::cp1252::ByteToWide(in[i]);
    }
}

void DecodeCp1252(std::string_view bytes, std::u16string& out) {
    const std::size_t start = out.size();
    out.resize(start + bytes.size());
    WidenCp1252(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                out.data() + start);
}

// The units from i up to stop that are not a block of plain Latin-1, one at a time.
char* NarrowCp1252Units(std::u16string_view text, std::size_t& i, std::size_t stop, char* out,
                        char defaultChar, bool& usedDefault) {
    for (; i < stop; ++i) {
        const int byte = corvelin::cp1252::WideToByte(text[i]);
        if (byte >= 0) {
            *out++ = static_cast<char>(byte);
            continue;
        }
        *out++ = defaultChar;
        usedDefault = true;
        // A surrogate pair is one character, so it gets one default character.
        if (text[i] >= 0xD800 && text[i] <= 0xDBFF && i + 1 < text.size() &&
            text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            ++i;
        }
    }
    return out;
}

// UTF-16 to page 1252 at out (at most one byte a unit); returns the end. A block of units below
// 0x100 and outside 0x80-0x9F narrows as it is.
char* NarrowCp1252(std::u16string_view text, char* out, char defaultChar, bool& usedDefault) {
    std::size_t i = 0;
    while (i < text.size()) {
        if (text.size() - i >= BLOCK && IsLatin1Block(text.data() + i)) {
            corvelin::textblock::Narrow(text.data() + i, out);
            out += BLOCK;
            i += BLOCK;
            continue;
        }
        out = NarrowCp1252Units(text, i, std::min(text.size(), i + BLOCK), out, defaultChar,
                                usedDefault);
    }
    return out;
}

// In pieces through a buffer on the stack, so that the result is written once and needs no
// zero-filled room.
void EncodeCp1252(std::u16string_view text, std::string& out, char defaultChar, bool& usedDefault) {
    constexpr std::size_t PIECE = 4096;
    char buffer[PIECE];
    out.reserve(out.size() + text.size());
    while (!text.empty()) {
        std::size_t n = std::min(PIECE, text.size());
        if (n < text.size() && text[n - 1] >= 0xD800 && text[n - 1] <= 0xDBFF) {
            --n;  // keep a surrogate pair in one piece
        }
        const char* end = NarrowCp1252(text.substr(0, n), buffer, defaultChar, usedDefault);
        out.append(buffer, static_cast<std::size_t>(end - buffer));
        text.remove_prefix(n);
    }
}

// Common argument checks of the two exported conversions; the length -1 takes the terminator.
template <typename Char>
bool CheckArguments(const Char* src, int& srcCount, const void* dst, int dstCount) {
    if (src == nullptr || srcCount == 0 || srcCount < -1 || dstCount < 0 ||
        (dst == nullptr && dstCount != 0)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    if (srcCount == -1) {
        std::size_t length = 0;
        while (src[length] != 0) {
            ++length;
        }
        if (length >= static_cast<std::size_t>(INT_MAX)) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return false;
        }
        srcCount = static_cast<int>(length) + 1;
    }
    return true;
}

// Hands a finished conversion to the caller's buffer, or measures it.
template <typename Char>
int Deliver(const std::basic_string<Char>& result, Char* dst, int dstCount) {
    if (result.size() > static_cast<std::size_t>(INT_MAX)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    const int count = static_cast<int>(result.size());
    if (dstCount == 0) {
        return count;
    }
    if (count > dstCount) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::memcpy(dst, result.data(), result.size() * sizeof(Char));
    return count;
}

}  // namespace

extern "C" {

UINT GetACP() {
    return t_codePage;
}

int MultiByteToWideChar(UINT codePage, DWORD flags, const char* src, int srcBytes, OLECHAR* dst,
                        int dstChars) {
    if (!CheckArguments(src, srcBytes, dst, dstChars)) {
        return 0;
    }
    std::u16string result;
    bool invalid = false;
    if (!corvelin::DecodeCodePage(
            codePage, std::string_view(src, static_cast<std::size_t>(srcBytes)), result, invalid)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (invalid && (flags & MB_ERR_INVALID_CHARS) != 0) {
        SetLastError(ERROR_NO_UNICODE_TRANSLATION);
        return 0;
    }
    return Deliver(result, dst, dstChars);
}

int WideCharToMultiByte(UINT codePage, DWORD flags, const OLECHAR* src, int srcChars, char* dst,
                        int dstBytes, const char* defaultChar, BOOL* usedDefault) {
    if (!CheckArguments(src, srcChars, dst, dstBytes)) {
        return 0;
    }
    std::string result;
    bool replaced = false;
    const char fallback = defaultChar != nullptr ? *defaultChar : '?';
    if (!corvelin::EncodeCodePage(codePage,
                                  std::u16string_view(src, static_cast<std::size_t>(srcChars)),
                                  result, fallback, replaced)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (replaced && (flags & WC_ERR_INVALID_CHARS) != 0 && Resolve(codePage) == CP_UTF8) {
        SetLastError(ERROR_NO_UNICODE_TRANSLATION);
        return 0;
    }
    if (usedDefault != nullptr) {
        *usedDefault = replaced ? TRUE : FALSE;
    }
    return Deliver(result, dst, dstBytes);
}

}  // extern "C"

namespace corvelin {

BOOL SetThreadCodePage(UINT codePage) {
    const bool wide =
        codePage == 1200 || codePage == 1201 || codePage == 12000 || codePage == 12001;
    if (codePage == CP_ACP || codePage == CP_THREAD_ACP || wide || !IsCodePageSupported(codePage)) {
        return FALSE;
    }
    t_codePage = codePage;
    return TRUE;
}

bool IsCodePageSupported(UINT codePage) {
    codePage = Resolve(codePage);
    return codePage == DEFAULT_CODE_PAGE || codePage == CP_UTF8 || iconvpage::IsAvailable(codePage);
}

bool DecodeCodePage(UINT codePage, std::string_view bytes, std::u16string& out, bool& invalid) {
    codePage = Resolve(codePage);
    if (codePage == DEFAULT_CODE_PAGE) {
        DecodeCp1252(bytes, out);
        return true;
    }
    if (codePage == CP_UTF8) {
        utf8::Decode(bytes, out, invalid);
        return true;
    }
    return iconvpage::Decode(codePage, bytes, out, invalid);
}

bool EncodeCodePage(UINT codePage, std::u16string_view text, std::string& out, char defaultChar,
                    bool& usedDefault) {
    codePage = Resolve(codePage);
    if (codePage == DEFAULT_CODE_PAGE) {
        EncodeCp1252(text, out, defaultChar, usedDefault);
        return true;
    }
    if (codePage == CP_UTF8) {
        // UTF-8 writes every character; only unpaired surrogates are replaced, by U+FFFD.
        utf8::Encode(text, out, usedDefault);
        return true;
    }
    return iconvpage::Encode(codePage, text, out, defaultChar, usedDefault);
}

std::string ToNarrow(const OLECHAR* text) {
    if (text == nullptr) {
        return {};
    }
    return WideToNarrow(std::u16string_view(text));
}

std::string BstrToNarrow(BSTR text) {
    if (text == nullptr) {
        return {};
    }
    return WideToNarrow(std::u16string_view(text, SysStringLen(text)));
}

std::string WideToNarrow(std::u16string_view text) {
    std::string out;
    bool usedDefault = false;
    EncodeCodePage(CP_ACP, text, out, '?', usedDefault);
    return out;
}

// Pages 1252 and UTF-8 convert straight into the string returned: one unit a byte at most.
BSTR ToBstr(std::string_view text) {
    if (t_codePage == DEFAULT_CODE_PAGE || t_codePage == CP_UTF8) {
        if (text.size() > 0x7FFFFFFFu) {
            return nullptr;
        }
        BSTR result = AllocBstrToFill(static_cast<UINT>(text.size()));
        if (result == nullptr || t_codePage == DEFAULT_CODE_PAGE) {
            if (result != nullptr) {
                WidenCp1252(reinterpret_cast<const unsigned char*>(text.data()), text.size(),
                            result);
            }
            return result;
        }
        bool invalid = false;
        const char16_t* end = utf8::DecodeInto(text, result, invalid);
        return ShrinkBstr(result, static_cast<UINT>(end - result));
    }
    const std::u16string wide = ToWide(text);
    if (wide.size() > 0x7FFFFFFFu) {
        return nullptr;
    }
    return SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
}

std::u16string ToWide(std::string_view text) {
    std::u16string out;
    bool invalid = false;
    DecodeCodePage(CP_ACP, text, out, invalid);
    return out;
}

}  // namespace corvelin
