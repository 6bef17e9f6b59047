/*
 * Reads whole files and expands lone LFs for byte-exact comparison.
 */
#include "tests/support/TestText.h"

#include <fstream>
#include <sstream>

namespace corvelin::test {

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string WithCRLF(std::string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    for (std::size_t i = 0; i < text.size(); ++i) {
        // The i == 0 test comes first, since text[i - 1] would otherwise read before the start of
        // the text.
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) {
            out += '\r';
        }
        out += text[i];
    }
    return out;
}

}  // namespace corvelin::test
