#include "dialogue/FormatText.h"

#include <cstdarg>
#include <cstdio>

std::string FormatText(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    va_list again;
    // The measuring pass uses up its argument list, so the writing pass needs a copy.
    va_copy(again, arguments);
    int length = std::vsnprintf(nullptr, 0, format, arguments);
    va_end(arguments);
    std::string text;
    // A formatting error (negative length) gives empty text.
    if (length > 0) {
        text.resize(static_cast<std::size_t>(length));
        std::vsnprintf(text.data(), text.size() + 1, format, again);
    }
    va_end(again);
    return text;
}

std::string ShowZeroBytes(std::string_view text) {
    std::string shown;
    shown.reserve(text.size());
    for (char c : text) {
        if (c == '\0') {
            shown.append("\\0");
        } else {
            shown.push_back(c);
        }
    }
    return shown;
}

std::string CutServerText(std::string_view text) {
    if (text.size() <= MAX_SHOWN_SERVER_TEXT) {
        return std::string(text);
    }
    std::size_t cut = MAX_SHOWN_SERVER_TEXT;
    // A UTF-8 continuation byte (10xxxxxx) at the cut belongs to a character begun before it.
    for (int back = 0; back < 3 && (static_cast<unsigned char>(text[cut]) & 0xC0u) == 0x80u;
         ++back) {
        --cut;
    }
    std::string shown(text.substr(0, cut));
    shown.append(FormatText("... (%zu more bytes not shown)", text.size() - cut));
    return shown;
}
