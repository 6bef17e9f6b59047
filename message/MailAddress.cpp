/*
 * Joins name and address as they are: quotes or encoding are not added here.
 */
#include "message/MailAddress.h"

std::string CMailAddress::Format() const {
    if (m_name.empty()) {
        return m_address;
    }
    std::string text;
    text.reserve(m_name.size() + m_address.size() + 3);
    text.append(m_name).append(" <").append(m_address).append(">");
    return text;
}
