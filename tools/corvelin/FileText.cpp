/*
 * Moves whole files between disk and a string in binary mode, so that line ends and zero bytes
 * pass unchanged, and turns stream failures into mail failures.
 */
#include "tools/corvelin/FileText.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "tools/corvelin/Failure.h"

namespace corvelin::cli {

std::string ReadTextFile(const std::string& option, const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    if (in) {
        // An empty file sets the fail bit on text, not on in, so it reads as an empty string.
        text << in.rdbuf();
    }
    if (!in || in.bad()) {
        throw MailFailure("--" + option + " " + path + ": cannot read the file (" +
                          std::strerror(errno) + ")");
    }
    return text.str();
}

void WriteFileBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) {
        throw MailFailure("cannot write " + path + " (" + std::strerror(errno) + ")");
    }
    // Buffered bytes may reach the disk only at the close, so the stream is tested again after it.
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) {
        throw MailFailure("cannot write " + path);
    }
}

}  // namespace corvelin::cli
