// Decoding of RFC 2047 encoded words ("=?charset?Q?text?=", "=?charset?B?text?=") in header
// values.
#pragma once

#include <string>
#include <string_view>

namespace corvelin {

// Replaces every encoded word of text by the bytes it encodes, in one pass from left to right.
// A word is "=?", a charset name up to the next "?", the letter Q or B in either case, "?", the
// encoded text, and the next "?=" after it. Q text is read as quoted-printable with "_" for a
// space (AppendQuotedPrintableDecoded), B text as base64 (AppendBase64Decoded). The charset is
// not used: the result is the word's bytes, unconverted. Text around a word stays as it is,
// except white space between two adjacent words, which is dropped (RFC 2047 §6.2). A "=?" that
// starts no such word stays as it is and the words after it are still decoded. Decoded bytes are
// not read again, so a word whose bytes spell another word gives those bytes. Linear in the size of
// text.
//
// With toUtf8, the bytes of each word (of adjacent words of one charset together) are converted
// from the word's charset (CharsetToCodePage, a "*language" suffix left off) to UTF-8: the
// reading for a caller whose code page is UTF-8. Bytes of a charset that cannot be converted
// stay as they are. Text outside the words stays as it is when it is well-formed UTF-8 (7-bit
// text included) or rawCharset is empty; otherwise it is converted from rawCharset, the charset
// of the message or part whose field it is.
void DecodeEncodedWords(std::string& text, bool toUtf8 = false, std::string_view rawCharset = {});

}  // namespace corvelin
