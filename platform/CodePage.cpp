/*
 * Converts between narrow text and UTF-16 for a code page given by number or taken from the
 * calling thread. The exported calls check their arguments, convert into a temporary string and
 * then copy or measure it, while the string helpers use the thread's page. Both routes meet in
 * DecodeCodePage and EncodeCodePage, which turn the two pseudo pages into the thread's page and
 * pick the converter: table, UTF-8 loop, HZ or iconv. ToBstr alone bypasses them for pages 1252
 * and UTF-8. The one shared state is the page number, kept per thread, so a change in one thread
 * leaves the others as they were.
 */
#include "platform/CodePage.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "platform/Bstr.h"
#include "platform/Cp1252.h"
#include "platform/HugePages.h"
#include "platform/HzPage.h"
#include "platform/IconvPage.h"
#include "platform/LastError.h"
#include "platform/Utf8.h"

namespace {

constexpr UINT DEFAULT_CODE_PAGE = 1252;

// Holds a real page number, not CP_ACP or CP_THREAD_ACP, because SetThreadCodePage refuses both;
// Resolve therefore needs only one step.
thread_local UINT t_codePage = DEFAULT_CODE_PAGE;

UINT Resolve(UINT codePage) {
    return codePage == CP_ACP || codePage == CP_THREAD_ACP ? t_codePage : codePage;
}

// Takes no invalid flag, since every byte has a character in page 1252. One unit per byte makes
// the resized room exact.
void DecodeCp1252(std::string_view bytes, std::u16string& out) {
    const std::size_t start = out.size();
    out.resize(start + bytes.size());
    corvelin::cp1252::DecodeInto(bytes, out.data() + start);
}

// In pieces through a buffer on the stack, so that the result is written once and needs no
// zero-filled room.
void EncodeCp1252(std::u16string_view text, std::string& out, char defaultChar, bool& usedDefault) {
    constexpr std::size_t PIECE = 4096;
    char buffer[PIECE];
    // One byte per unit is the upper bound, so the appends below do not reallocate and the advised
    // memory stays the memory written.
    out.reserve(out.size() + text.size());
    corvelin::AdviseLargeBuffer(out.data() + out.size(), out.capacity() - out.size());
    while (!text.empty()) {
        std::size_t n = std::min(PIECE, text.size());
        // With a high surrogate at index 4095 the piece ends after 4095 units and the pair opens
        // the next one; split, it would give two default characters instead of one. A high
        // surrogate that ends the whole text is not held back, or a last piece of one unit would
        // shrink to nothing and the loop would not end.
        if (n < text.size() && text[n - 1] >= 0xD800 && text[n - 1] <= 0xDBFF) {
            --n;  // keep a surrogate pair in one piece
        }
        const char* end =
            corvelin::cp1252::EncodeInto(text.substr(0, n), buffer, defaultChar, usedDefault);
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
    // Rewrites the caller's count, so the terminator is converted like any other character: "abc"
    // with -1 becomes a count of 4.
    if (srcCount == -1) {
        std::size_t length = 0;
        while (src[length] != 0) {
            ++length;
        }
        // The terminator adds one, so a length of INT_MAX would overflow the int.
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
    // Measuring comes after the full conversion, so it costs as much as converting and meets the
    // same errors.
    if (dstCount == 0) {
        return count;
    }
    if (count > dstCount) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    // Adds no terminator: dst ends in a zero only when the source count covered one.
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
    // Resolve lets the flag work for CP_ACP on a thread whose page is UTF-8; for other pages the
    // flag is ignored.
    if (replaced && (flags & WC_ERR_INVALID_CHARS) != 0 && Resolve(codePage) == CP_UTF8) {
        SetLastError(ERROR_NO_UNICODE_TRANSLATION);
        return 0;
    }
    if (usedDefault != nullptr) {
        *usedDefault = replaced ? TRUE : FALSE;
    }
    return Deliver(result, dst, dstBytes);
}

BOOL SetThreadACP(UINT codePage) {
    return corvelin::SetThreadCodePage(codePage);
}

}  // extern "C"

namespace corvelin {

BOOL SetThreadCodePage(UINT codePage) {
    const bool wide =
        codePage == 1200 || codePage == 1201 || codePage == 12000 || codePage == 12001;
    // The pseudo pages need their own test, because IsCodePageSupported would resolve them to the
    // current page and accept them.
    if (codePage == CP_ACP || codePage == CP_THREAD_ACP || wide || !IsCodePageSupported(codePage)) {
        return FALSE;
    }
    t_codePage = codePage;
    return TRUE;
}

bool IsCodePageSupported(UINT codePage) {
    codePage = Resolve(codePage);
    if (codePage == hzpage::CODE_PAGE) {
        return hzpage::IsAvailable();
    }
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
    if (codePage == hzpage::CODE_PAGE) {
        return hzpage::Decode(bytes, out, invalid);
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
    if (codePage == hzpage::CODE_PAGE) {
        return hzpage::Encode(text, out, defaultChar, usedDefault);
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
    // Takes the stored length, so embedded zeros are converted too, where ToNarrow stops at the
    // first.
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
        // Two bytes a unit: 0x7FFFFFFF units take 0xFFFFFFFE bytes, the most the 32-bit length
        // prefix can hold.
        if (text.size() > 0x7FFFFFFFu) {
            return nullptr;
        }
        BSTR result = AllocBstrToFill(static_cast<UINT>(text.size()));
        if (result == nullptr || t_codePage == DEFAULT_CODE_PAGE) {
            if (result != nullptr) {
                cp1252::DecodeInto(text, result);
            }
            return result;
        }
        bool invalid = false;
        const char16_t* end = utf8::DecodeInto(text, result, invalid);
        // UTF-8 may need fewer units than bytes: the three bytes E2 82 AC give the single unit
        // U+20AC, so a string of 3 shrinks to 1. Page 1252 fills its string exactly and has
        // already returned.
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
