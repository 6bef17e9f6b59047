/*
 * Reads and writes whole files as raw bytes, with "-" standing for the standard streams.
 * CheckReadable only opens and closes the path; ReadTextFile calls it first, so both give the same
 * errors, and then reads everything into memory. Read failures are usage errors, write failures
 * mail failures.
 */
#include "tools/corvelin/FileText.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>

#include "tools/corvelin/Failure.h"

namespace corvelin::cli {

namespace {

CFailure Unreadable(const std::string& option, const std::string& path, const std::string& why) {
    return UsageError("--" + option + " " + path + ": cannot read the file (" + why + ")");
}

}  // namespace

void CheckReadable(const std::string& option, const std::string& path) {
    if (path == "-") {
        return;
    }
    // O_NONBLOCK keeps the open from waiting on a named pipe that has no writer yet.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        throw Unreadable(option, path, std::strerror(errno));
    }
    struct stat status {};
    // Opening a folder for reading succeeds, so it takes fstat to tell.
    const bool folder = fstat(fd, &status) == 0 && S_ISDIR(status.st_mode);
    close(fd);
    if (folder) {
        throw Unreadable(option, path, "it is a folder");
    }
}

std::string ReadTextFile(const std::string& option, const std::string& path) {
    CheckReadable(option, path);
    std::ostringstream text;
    if (path == "-") {
        text << std::cin.rdbuf();
        if (std::cin.bad()) {
            throw Unreadable(option, path, "standard input failed");
        }
        return text.str();
    }
    std::ifstream in(path, std::ios::binary);
    if (in) {
        text << in.rdbuf();
    }
    if (!in || in.bad()) {
        throw Unreadable(option, path, std::strerror(errno));
    }
    return text.str();
}

void WriteFileBytes(const std::string& path, const std::string& bytes) {
    if (path == "-") {
        // Without the flush, bytes could still sit in the buffer when success is reported.
        if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size() ||
            std::fflush(stdout) != 0) {
            throw MailFailure("cannot write to standard output");
        }
        return;
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) {
        throw MailFailure("cannot write " + path + " (" + std::strerror(errno) + ")");
    }
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing writes out what is buffered, so the test after it also catches a late failure.
    out.close();
    if (!out) {
        throw MailFailure("cannot write " + path);
    }
}

}  // namespace corvelin::cli
