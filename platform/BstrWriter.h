// An automation string built from narrow text that arrives in pieces, each converted with the
// thread's ANSI code page straight into the string, so that a writer rendering a large text piece
// by piece never holds the whole narrow text beside its UTF-16 form.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/Types.h"

namespace corvelin {

class CBstrWriter {
public:
    // Room for at most maxBytes bytes of narrow text in all: no page gives more UTF-16 units than
    // bytes, so pages 1252 and UTF-8 need one allocation of that many units, made here.
    explicit CBstrWriter(std::size_t maxBytes);
    CBstrWriter(const CBstrWriter&) = delete;
    CBstrWriter& operator=(const CBstrWriter&) = delete;
    ~CBstrWriter();

    // Converts the next piece. False, and every later call fails too, when the pieces pass
    // maxBytes or memory ran out. A UTF-8 sequence may be split between pieces: the result is
    // that of converting all pieces as one text (ToBstr of their concatenation).
    bool Append(std::string_view piece);

    // The string, shortened to what was written, for the caller to free; null when an Append
    // failed or memory ran out. The writer is empty afterwards.
    BSTR Finish();

private:
    bool AppendUtf8(std::string_view piece);
    bool Convert(std::string_view bytes);

    UINT m_codePage = 0;
    std::size_t m_maxBytes = 0;
    std::size_t m_bytes = 0;   // bytes appended so far
    BSTR m_text = nullptr;     // pages 1252 and UTF-8: the string being written
    std::size_t m_length = 0;  // units written into m_text
    std::string m_pending;     // UTF-8: an unfinished sequence; other pages: all the text
    bool m_failed = false;
};

}  // namespace corvelin
