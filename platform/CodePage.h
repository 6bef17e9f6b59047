// Conversion between narrow text (bytes in a code page) and UTF-16.
//
// Every string crossing the automation boundary converts with the calling thread's ANSI code
// page, 1252 unless the thread chose another. Page 1252 converts by table and 65001 (UTF-8) by
// our own loop, both exact; the other pages (28591..28606, 1250..1258, 20127, 932, 936, 949, 950,
// 20866, 50220, 51932, ...) go through the C library's iconv, and HZ (52936) is written and read
// over its GB 2312. Malformed input never fails a conversion unless the caller asks for that:
// bytes a page does not define become U+FFFD, and characters a page cannot write (unpaired
// surrogates included) become '?' or the caller's default character; UTF-8 writes every
// character and turns unpaired surrogates into U+FFFD.
#pragma once

#include <string>
#include <string_view>

#include "platform/Types.h"

constexpr UINT CP_ACP = 0;         // the calling thread's ANSI code page
constexpr UINT CP_THREAD_ACP = 3;  // the same
constexpr UINT CP_UTF8 = 65001;

// MultiByteToWideChar: fail with ERROR_NO_UNICODE_TRANSLATION instead of writing U+FFFD.
constexpr DWORD MB_ERR_INVALID_CHARS = 0x08;
// WideCharToMultiByte to UTF-8: fail with ERROR_NO_UNICODE_TRANSLATION on an unpaired surrogate.
constexpr DWORD WC_ERR_INVALID_CHARS = 0x80;

extern "C" {
// The calling thread's ANSI code page: 1252 until SetThreadCodePage changes it.
UINT GetACP();

// SetThreadCodePage below, for callers that can bind only C names (scripting bindings).
BOOL SetThreadACP(UINT codePage);

// Converts srcBytes bytes of src (-1: up to and including its zero byte) into dst, which holds
// dstChars characters; with dstChars 0 only measures. Returns the character count written (or
// needed), or 0 with the last error set: ERROR_INVALID_PARAMETER (87) for a null src, a count of
// 0 or below -1, or a page we do not serve; ERROR_INSUFFICIENT_BUFFER (122) when dst is too
// small; ERROR_NO_UNICODE_TRANSLATION (1113) for malformed input under MB_ERR_INVALID_CHARS.
int MultiByteToWideChar(UINT codePage, DWORD flags, const char* src, int srcBytes, OLECHAR* dst,
                        int dstChars);

// Converts srcChars characters of src (-1: up to and including its zero) into dst, which holds
// dstBytes bytes; with dstBytes 0 only measures. A character the page cannot write becomes
// *defaultChar ('?' when defaultChar is null); *usedDefault, when given, tells whether that
// happened. Returns and fails as MultiByteToWideChar (WC_ERR_INVALID_CHARS for UTF-8 only).
int WideCharToMultiByte(UINT codePage, DWORD flags, const OLECHAR* src, int srcChars, char* dst,
                        int dstBytes, const char* defaultChar, BOOL* usedDefault);
}

namespace corvelin {

// Makes codePage the calling thread's ANSI code page. FALSE, leaving the page unchanged, for a
// page we cannot convert (CP_ACP itself included) and for the UTF-16 and UTF-32 pages (1200,
// 1201, 12000, 12001), whose zero bytes narrow text cannot carry.
BOOL SetThreadCodePage(UINT codePage);

// True when codePage (CP_ACP: the thread's page) can be converted in both directions.
bool IsCodePageSupported(UINT codePage);

// The one conversion routine behind everything in this header. Appends to out; invalid (or
// usedDefault) is set to true when a replacement was made and is otherwise left alone. False,
// out unchanged, only for a page we do not serve.
bool DecodeCodePage(UINT codePage, std::string_view bytes, std::u16string& out, bool& invalid);
bool EncodeCodePage(UINT codePage, std::u16string_view text, std::string& out, char defaultChar,
                    bool& usedDefault);

// Conversions with the thread's ANSI code page, used at every automation boundary.
std::string ToNarrow(const OLECHAR* text);  // zero-terminated; null gives ""
std::string BstrToNarrow(BSTR text);        // SysStringLen characters; null gives ""
std::string WideToNarrow(std::u16string_view text);
BSTR ToBstr(std::string_view text);  // a new BSTR the caller frees; null only when
                                     // memory runs out
std::u16string ToWide(std::string_view text);

}  // namespace corvelin
