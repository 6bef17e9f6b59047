#include "encoding/MimeTypeTable.h"

#include <algorithm>
#include <fstream>
#include <iterator>

#include "encoding/AsciiCase.h"

namespace corvelin {

namespace {

// CR counts as a blank so that lines ending in CRLF do not leave it on their last word.
constexpr std::string_view BLANKS = " \t\r";

// The next run of non-blank characters of line at or after pos; empty at the end.
std::string_view NextWord(std::string_view line, std::size_t& pos) {
    const std::size_t start = line.find_first_not_of(BLANKS, pos);
    if (start == std::string_view::npos) {
        pos = line.size();
        return {};
    }
    // A word that runs to the end of the line gives npos, which min turns into the line's size.
    const std::size_t end = std::min(line.find_first_of(BLANKS, start), line.size());
    pos = end;
    return line.substr(start, end - start);
}

}  // namespace

CMimeTypeTable CMimeTypeTable::Parse(std::string_view text) {
    CMimeTypeTable table;
    std::size_t lineStart = 0;
    while (lineStart < text.size()) {
        const std::size_t lineEnd = std::min(text.find('\n', lineStart), text.size());
        const std::string_view line = text.substr(lineStart, lineEnd - lineStart);
        lineStart = lineEnd + 1;
        std::size_t pos = 0;
        const std::string_view type = NextWord(line, pos);
        if (type.empty() || type.front() == '#') {
            continue;
        }
        table.Add(type, NextWord(line, pos));
        for (std::string_view extension = NextWord(line, pos); !extension.empty();
             extension = NextWord(line, pos)) {
            table.Add(type, extension);
        }
    }
    return table;
}

CMimeTypeTable CMimeTypeTable::Load(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(file)),
                           std::istreambuf_iterator<char>());
    return Parse(text);
}

void CMimeTypeTable::Add(std::string_view type, std::string_view extension) {
    std::string& known = m_extensions[AsciiLowerCopy(type)];
    if (known.empty() && !extension.empty()) {
        known.assign(".").append(extension);
    }
    if (!extension.empty()) {
        m_types.try_emplace(AsciiLowerCopy(extension), type);
    }
}

std::string CMimeTypeTable::ContentType(std::string_view fileName) const {
    const std::size_t dot = fileName.find_last_of('.');
    if (dot == std::string_view::npos || dot + 1 == fileName.size()) {
        return {};
    }
    const auto found = m_types.find(AsciiLowerCopy(fileName.substr(dot + 1)));
    return found == m_types.end() ? std::string() : found->second;
}

std::string CMimeTypeTable::Extension(std::string_view contentType) const {
    const auto found = m_extensions.find(AsciiLowerCopy(contentType));
    if (found == m_extensions.end()) {
        return {};
    }
    return found->second.empty() ? ".dat" : found->second;
}

namespace {

const CMimeTypeTable& SystemTable() {
    // A function-local static is initialised exactly once even when threads race to it.
    static const CMimeTypeTable SYSTEM = CMimeTypeTable::Load(CMimeTypeTable::SYSTEM_DATABASE);
    return SYSTEM;
}

}  // namespace

std::string ContentTypeToExtension(std::string_view contentType) {
    return SystemTable().Extension(contentType);
}

std::string FileNameToContentType(std::string_view fileName) {
    std::string type = SystemTable().ContentType(fileName);
    if (type.empty() || StartsWithIgnoringCase(type, "message/") ||
        StartsWithIgnoringCase(type, "multipart/")) {
        return "application/octet-stream";
    }
    return type;
}

}  // namespace corvelin
