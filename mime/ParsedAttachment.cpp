#include "mime/ParsedAttachment.h"

namespace corvelin {

CParsedAttachment::~CParsedAttachment() {
    // Unlinking each record before it is destroyed keeps the destruction of a list of any length
    // from recursing once per record.
    std::unique_ptr<CParsedAttachment> rest = std::move(m_next);
    while (rest != nullptr) {
        rest = std::move(rest->m_next);
    }
}

}  // namespace corvelin
