#include "platform/WholeFile.h"

#include <utility>

#include "platform/FileReader.h"

namespace corvelin {

bool ReadWholeFile(const std::string& path, std::uint64_t maxSize, std::string& contents) {
    CFileReader reader;
    if (!reader.Open(path, maxSize)) {
        return false;
    }
    std::string read(static_cast<std::size_t>(reader.Size()), '\0');
    std::size_t got = 0;
    if (!reader.Read(read.data(), read.size(), got)) {
        return false;
    }
    read.resize(got);
    contents = std::move(read);
    return true;
}

}  // namespace corvelin
