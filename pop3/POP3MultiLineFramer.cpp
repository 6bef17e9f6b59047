#include "pop3/POP3MultiLineFramer.h"

#include "pop3/POP3ReplyParser.h"

std::size_t CPOP3MultiLineFramer::CompleteLength(std::string_view data) {
    if (m_statusLength == 0) {
        m_statusLength = m_statusLine.CompleteLength(data);
        if (m_statusLength == 0) {
            return 0;
        }
        m_positive = CPOP3ReplyParser::IsPositive(data);
    }
    if (!m_positive) {
        return m_statusLength;
    }
    const std::size_t from = m_statusLength - 2;
    const std::size_t length = m_endOfData.CompleteLength(data.substr(from));
    return length > 0 ? from + length : 0;
}
