#include "pop3/POP3MultiLineFramer.h"

#include "pop3/POP3ReplyParser.h"

std::size_t CPOP3MultiLineFramer::CompleteLength(std::string_view data) {
    if (m_statusLength == 0) {
        m_statusLength = m_statusLine.CompleteLength(data);
        if (m_statusLength == 0) {
            return 0;
        }
        m_positive = CPOP3ReplyParser::IsPositive(data);
        m_fed = m_statusLength;
    }
    if (!m_positive) {
        return m_statusLength;
    }
    if (!m_unstuffer.Ended()) {
        m_fed += m_unstuffer.Feed(data.substr(m_fed), m_data);
    }
    return m_unstuffer.Ended() ? m_fed : 0;
}

std::string CPOP3MultiLineFramer::TakeData() {
    // The CR LF before the end-of-data line ends the last data line; the text keeps the data up
    // to its last character.
    if (m_data.size() >= 2 && m_data.compare(m_data.size() - 2, 2, "\r\n") == 0) {
        m_data.resize(m_data.size() - 2);
    }
    return std::move(m_data);
}
