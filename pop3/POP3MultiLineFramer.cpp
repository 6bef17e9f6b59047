#include "pop3/POP3MultiLineFramer.h"

#include <algorithm>

#include "platform/HugePages.h"
#include "pop3/POP3ReplyParser.h"

CPOP3MultiLineFramer::CPOP3MultiLineFramer(std::size_t reserve, LineSink sink, std::size_t maxData)
    : m_sink(std::move(sink)), m_maxData(maxData) {
    Reserve(m_data, reserve);
}

// A message's text is written once into fresh memory: huge pages spare it a fault per page.
void CPOP3MultiLineFramer::Reserve(std::string& data, std::size_t room) {
    data.reserve(room);
    corvelin::AdviseLargeBuffer(data.data(), data.capacity());
}

std::size_t CPOP3MultiLineFramer::CompleteLength(std::string_view data) {
    if (m_statusLength == 0) {
        m_statusLength = m_statusLine.CompleteLength(data);
        if (m_statusLength == 0) {
            return 0;
        }
        m_positive = CPOP3ReplyParser::IsPositive(data);
        m_status.assign(data.substr(0, m_statusLength - 2));
        m_fed = m_statusLength;
    }
    if (!m_positive) {
        return m_statusLength;
    }
    if (!m_unstuffer.Ended()) {
        const std::size_t before = m_data.size();
        MakeRoom(data.size() - m_fed);
        m_fed += m_unstuffer.Feed(data.substr(m_fed), m_data);
        Sink(before);
    }
    return m_unstuffer.Ended() ? m_fed : 0;
}

// The unstuffer writes at most two bytes more than it is fed (a period and a CR it held back).
// Growing here, by doubling within m_maxData, keeps the string's own growth, which may double
// past any bound, from ever running. A doubling that would leave the bound less than half a step
// away goes to the bound at once, so that data stopped at their bound never held a copy of
// nearly the bound beside a buffer of it: while growing, at most about 1.7 times the bound.
void CPOP3MultiLineFramer::MakeRoom(std::size_t bytes) {
    const std::size_t needed = m_data.size() + bytes + 2;
    if (needed <= m_data.capacity()) {
        return;
    }
    std::size_t room = std::max(needed, 2 * m_data.capacity());
    if (room / 2 * 3 >= m_maxData) {
        room = m_maxData;
    }
    // A fresh string is given exactly the room asked for; reserve on the old one would round a
    // request below twice its capacity up to twice.
    std::string bigger;
    Reserve(bigger, std::max(needed, room));
    bigger.append(m_data);
    m_data.swap(bigger);
}

// Hands the sink the lines that ended in the bytes appended at from; only those bytes are
// searched, so a long line costs no repeated scan.
void CPOP3MultiLineFramer::Sink(std::size_t from) {
    if (!m_sink || m_data.size() == from) {
        return;
    }
    const std::size_t end = std::string_view(m_data).substr(from).rfind('\n');
    if (end == std::string_view::npos) {
        return;
    }
    const std::size_t lines = from + end + 1;
    m_sink(std::string_view(m_data).substr(0, lines));
    m_data.erase(0, lines);
}

CReplyFramer::STaken CPOP3MultiLineFramer::TakeBytes() {
    if (!m_positive || m_fed <= m_statusLength) {
        return {};
    }
    const STaken taken{m_statusLength, m_fed - m_statusLength};
    m_fed = m_statusLength;
    return taken;
}

std::string CPOP3MultiLineFramer::Shown(std::string_view held, std::size_t maxStatus,
                                        std::size_t maxData) const {
    if (m_statusLength == 0) {
        return std::string(held.substr(0, maxStatus));
    }
    std::string shown = m_status;
    shown.append("\r\n").append(std::string_view(m_data).substr(0, maxData));
    return shown;
}

std::string CPOP3MultiLineFramer::TakeData() {
    return std::move(m_data);
}
