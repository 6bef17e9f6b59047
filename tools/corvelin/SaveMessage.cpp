#include "tools/corvelin/SaveMessage.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "tools/corvelin/Failure.h"

namespace corvelin::cli {

void SaveMessage(CDispatchObject& message, const std::string& path) {
    // Only a new file or a regular one is replaced: never what a symbolic link points at, a FIFO
    // (opening it would wait for a reader), a device or a folder.
    struct stat status {};
    if (lstat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode)) {
        throw UsageError("--save " + path +
                         ": not a regular file; give a new name, or - for standard output");
    }
    {
        // Opening for appending creates the file without touching what it holds.
        std::ofstream probe(path, std::ios::binary | std::ios::app);
        if (!probe) {
            throw MailFailure("cannot write " + path + " (" + std::strerror(errno) + ")");
        }
    }
    COwnedVariant target(path);
    message.Call("SaveToFile", {target.Get()});
    const LONG size = message.Call("GetSize").Number();
    std::error_code error;
    const auto written = std::filesystem::file_size(path, error);
    if (error || written < static_cast<std::uintmax_t>(size)) {
        throw MailFailure("cannot write " + path);
    }
}

}  // namespace corvelin::cli
