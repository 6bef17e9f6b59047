// One attachment found by the MIME body parser, as a link of a singly linked list.
#pragma once

#include <memory>
#include <string>

#include "platform/Types.h"

namespace corvelin {

// The parser puts every new record at the head of the list whose head pointer its caller owns,
// so the list runs from the last attachment of the text to the first. Destroying a record
// destroys the rest of the list after it (without recursion, however long the list).
class CParsedAttachment {
public:
    CParsedAttachment() = default;
    CParsedAttachment(const CParsedAttachment&) = delete;
    CParsedAttachment& operator=(const CParsedAttachment&) = delete;
    virtual ~CParsedAttachment();

    // The part's content type without its parameters, as written ("application/pdf").
    std::string m_contentType;
    // The part's name parameter, else its file name, else a generated "Att<n><extension>".
    std::string m_name;
    // The charset of m_name's bytes: as its sender named it (RFC 2231, RFC 2047); for a name of
    // raw 8-bit bytes "utf-8" when they are UTF-8, else m_charset; "" for a 7-bit name.
    std::string m_nameCharset;
    // The part's file-name parameter (Content-Disposition), or "".
    std::string m_fileName;
    // The charset parameter of the part's Content-Type, or "".
    std::string m_charset;
    // The decoded content, m_dataSize bytes; null once taken over by a body part, with size 0.
    std::unique_ptr<BYTE[]> m_data;
    DWORD m_dataSize = 0;
    // The next record, or null.
    std::unique_ptr<CParsedAttachment> m_next;
};

}  // namespace corvelin
