// Helpers of the MIME reader tests: messages written with "\n" and sent with CR LF, and the
// attachment records of a parse as plain values.
#pragma once

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "mime/ParsedAttachment.h"

namespace corvelin::test {

// text with every "\n" written as CR LF.
inline std::string Crlf(std::string_view text) {
    std::string out;
    for (const char c : text) {
        if (c == '\n') {
            out += '\r';
        }
        out += c;
    }
    return out;
}

struct Attachment {
    std::string contentType;
    std::string name;
    std::string fileName;
    std::string charset;
    std::string data;

    bool operator==(const Attachment&) const = default;
};

inline void PrintTo(const Attachment& a, std::ostream* os) {
    *os << "{" << a.contentType << ", name " << a.name << ", file " << a.fileName << ", charset "
        << a.charset << ", " << a.data.size() << " bytes}";
}

// The records from the head of the list on, in list order.
inline std::vector<Attachment> Records(const CParsedAttachment* record) {
    std::vector<Attachment> records;
    for (; record != nullptr; record = record->m_next.get()) {
        records.push_back(
            {record->m_contentType, record->m_name, record->m_fileName, record->m_charset,
             std::string(reinterpret_cast<const char*>(record->m_data.get()), record->m_dataSize)});
    }
    return records;
}

}  // namespace corvelin::test
