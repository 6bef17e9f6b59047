#include "tools/corvelin/Progress.h"

#include <unistd.h>

#include <cstdio>

namespace corvelin::cli {

CProgress::CProgress() : m_enabled(isatty(STDERR_FILENO) == 1) {}

CProgress::~CProgress() {
    Clear();
}

void CProgress::Show(std::string_view text) {
    if (!m_enabled) {
        return;
    }
    // Carriage return, the text, then "erase to the end of the line" (ECMA-48 EL).
    std::fprintf(stderr, "\r%.*s\033[K", static_cast<int>(text.size()), text.data());
    std::fflush(stderr);
    m_shown = true;
}

void CProgress::Clear() {
    if (m_shown) {
        std::fputs("\r\033[K", stderr);
        std::fflush(stderr);
        m_shown = false;
    }
}

}  // namespace corvelin::cli
