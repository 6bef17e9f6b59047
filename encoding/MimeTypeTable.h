// File extensions of content types, from a MIME type database in the format of /etc/mime.types.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>

namespace corvelin {

// The types of one database and the first extension listed for each.
class CMimeTypeTable {
public:
    // Where the platform keeps its database (Debian's media-types package).
    static constexpr const char* SYSTEM_DATABASE = "/etc/mime.types";

    CMimeTypeTable() = default;

    // Reads database text: one type per line followed by its extensions, separated by spaces or
    // TABs; "#" starts a comment line; blank lines are skipped. Types compare without regard to
    // case. When a type stands on more than one line, the first extension listed anywhere for it
    // counts.
    static CMimeTypeTable Parse(std::string_view text);
    // Parse of the file at path; an empty table when it cannot be read.
    static CMimeTypeTable Load(const std::string& path);

    // The type's first extension with a leading period, whatever its length; ".dat" for a type
    // listed without extensions; "" for a type not listed.
    std::string Extension(std::string_view contentType) const;
    // The type that lists the extension of fileName (after its last "."), compared without
    // regard to case, as the database writes it; the first type listing it counts. "" for a name
    // without extension and for an extension no type lists.
    std::string ContentType(std::string_view fileName) const;

private:
    void Add(std::string_view type, std::string_view extension);

    // Lower-case type to its first extension, "" when none is listed.
    std::unordered_map<std::string, std::string> m_extensions;
    // Lower-case extension to the first type that lists it.
    std::unordered_map<std::string, std::string> m_types;
};

// CMimeTypeTable::Extension of the system database, which is read once, on the first call, by
// the first thread that asks; the calls may come from any number of threads.
std::string ContentTypeToExtension(std::string_view contentType);

// The content type of an attached file by its name, from the system database: ContentType, but
// "application/octet-stream" where that is "" and for message/ and multipart/ types, whose
// bodies may not be base64 (RFC 2046 §5.1.1, §5.2.1) as an attached file's body is.
std::string FileNameToContentType(std::string_view fileName);

}  // namespace corvelin
