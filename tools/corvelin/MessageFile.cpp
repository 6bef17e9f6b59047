/*
 * Saves a message through the component and decides from the file itself whether that worked: the
 * path is opened for writing first, and the file's size is compared with the message's size last.
 */
#include "tools/corvelin/MessageFile.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "tools/corvelin/Failure.h"

namespace corvelin::cli {

void SaveMessage(CDispatchObject& message, const std::string& path) {
    {
        // Opening for appending creates the file without touching what it holds.
        std::ofstream probe(path, std::ios::binary | std::ios::app);
        if (!probe) {
            throw MailFailure("cannot write " + path + " (" + std::strerror(errno) + ")");
        }
    }
    // The probe's scope has ended, so its handle is closed before the component opens the file.
    CVariant target(path);
    message.Call("SaveToFile", {target.Get()});
    const LONG size = message.Call("GetSize").Number();
    std::error_code error;
    const auto written = std::filesystem::file_size(path, error);
    // With a GetSize of 1200, a file of 800 bytes fails and one of 1200 or more passes.
    if (error || written < static_cast<std::uintmax_t>(size)) {
        throw MailFailure("cannot write " + path);
    }
}

}  // namespace corvelin::cli
