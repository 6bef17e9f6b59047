#include "tools/corvelin/AttachmentFiles.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "tools/corvelin/Failure.h"

namespace corvelin::cli {

namespace {

namespace fs = std::filesystem;

// directory/name, or, when that exists, the first free name with "-<n>" before the extension.
fs::path FreePath(const fs::path& directory, const std::string& name) {
    fs::path candidate = directory / name;
    const std::size_t dot = name.rfind('.');
    // A dot in first place does not start an extension. With "report.pdf" taken, the next
    // candidate is "report-2.pdf"; "a.tar.gz" becomes "a.tar-2.gz".
    const bool hasExtension = dot != std::string::npos && dot > 0;
    const std::string stem = hasExtension ? name.substr(0, dot) : name;
    const std::string extension = hasExtension ? name.substr(dot) : std::string();
    std::error_code error;
    // symlink_status does not follow links, so a link whose target is missing still counts as a
    // taken name.
    for (int n = 2; fs::symlink_status(candidate, error).type() != fs::file_type::not_found; ++n) {
        candidate = directory / (stem + "-" + std::to_string(n) + extension);
    }
    return candidate;
}

}  // namespace

std::string SafeFileName(std::string_view name, long index) {
    const std::size_t slash = name.find_last_of("/\\");
    if (slash != std::string_view::npos) {
        name.remove_prefix(slash + 1);
    }
    std::string safe;
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte != 0x7F) {
            safe.push_back(c);
        }
    }
    // Tested after the filtering, because removing a control character can leave "." or ".."
    // behind.
    if (safe.empty() || safe == "." || safe == "..") {
        return "attachment-" + std::to_string(index);
    }
    if (safe.front() == '.') {
        safe.front() = '_';
    }
    return safe;
}

void SaveAttachments(CDispatchObject& message, const std::string& directory) {
    std::error_code error;
    fs::create_directories(directory, error);
    if (error) {
        throw MailFailure("cannot make the folder " + directory + ": " + error.message());
    }
    const LONG count = message.Call("GetAttachmentCount").Number();
    for (LONG index = 0; index < count; ++index) {
        COwnedVariant position(index);
        const std::string name = message.CallText("GetAttachmentName", {position.Get()});
        const std::string path = FreePath(directory, SafeFileName(name, index + 1)).string();
        COwnedVariant target(path);
        message.Call("SaveAttachment", {position.Get(), target.Get()});
        const LONG size = message.Call("GetAttachmentSize", {position.Get()}).Number();
        std::printf("saved %s (%ld bytes)\n", path.c_str(), static_cast<long>(size));
    }
}

}  // namespace corvelin::cli
