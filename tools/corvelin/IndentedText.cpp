/*
 * Splits a text at its line feeds and prints each piece to standard error under the label; an
 * empty text gives the label alone.
 */
#include "tools/corvelin/IndentedText.h"

#include <cstdio>

namespace corvelin::cli {

void WriteIndented(const char* label, const std::string& text) {
    std::fprintf(stderr, "%s\n", label);
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        end = end == std::string::npos ? text.size() : end;
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        std::fprintf(stderr, "  %s\n", line.c_str());
        // Steps past the line feed, so a final one adds no empty line.
        start = end + 1;
    }
}

}  // namespace corvelin::cli
