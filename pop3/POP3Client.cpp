// The readers of CPOP3Client: one reply each, through the shared reply reader.
#include "pop3/POP3Client.h"

#include <algorithm>
#include <memory>

#include "dialogue/MarkerFramer.h"
#include "platform/LastError.h"
#include "pop3/POP3MultiLineFramer.h"
#include "pop3/POP3ReplyParser.h"

namespace {

DWORD AsDword(LONG timeout) {
    return static_cast<DWORD>(timeout);
}

// The first buffer of a reply whose size a server announced: what it announced plus room for
// the status line and a few stuffed periods, never more than the bound.
std::size_t FirstCapacity(std::uint64_t announced) {
    const std::uint64_t wanted = announced + announced / 64 + 100;
    return static_cast<std::size_t>(
        std::min<std::uint64_t>(wanted, CPOP3Client::MAX_ANNOUNCED_BYTES));
}

}  // namespace

CPOP3Client::~CPOP3Client() {
    if (m_connected != 0) {
        Quit();
    }
    m_socket.Close();
}

bool CPOP3Client::ReceiveUntil(CReplyBuffer& reply, CReplyFramer& framer,
                               const CReplyReader::Limits& limits) {
    const CReplyReader::Status status = m_reader.Read(reply, framer, limits);
    if (status != CReplyReader::Status::Complete) {
        return FailReply(status, reply);
    }
    if (!CPOP3ReplyParser::IsPositive(reply.View())) {
        const std::size_t line = CPOP3ReplyParser::StatusLineLength(reply.View());
        m_lastResponse.assign(reply.View().substr(0, line - 2));
        WSASetLastError(WSAEPROTONOSUPPORT);
        return false;
    }
    return true;
}

// The reader has set the last error; the text received so far is all there is to show.
bool CPOP3Client::FailReply(CReplyReader::Status /*status*/, const CReplyBuffer& reply) {
    m_lastResponse.assign(reply.View());
    return false;
}

bool CPOP3Client::ReadStatusLine() {
    char buffer[STATUS_BUFFER];
    CReplyBuffer reply(buffer, STATUS_BUFFER, nullptr, LISTING_GROWTH);
    CMarkerFramer framer("\r\n");
    return ReceiveUntil(reply, framer,
                        CReplyReader::Limits::ForStatus(AsDword(m_timeout), MAX_STATUS_BYTES));
}

bool CPOP3Client::ReadStatResponse(LONG& count, LONG& size) {
    char buffer[STAT_BUFFER];
    CReplyBuffer reply(buffer, STAT_BUFFER, nullptr, LISTING_GROWTH);
    CMarkerFramer framer("\r\n");
    if (!ReceiveUntil(reply, framer,
                      CReplyReader::Limits::ForStatus(AsDword(m_timeout), MAX_STATUS_BYTES))) {
        return false;
    }
    const std::string_view line = reply.View().substr(0, reply.View().size() - 2);
    // This reply alone wants the capitals of RFC 1939 §5.
    if (line.substr(0, 3) != "+OK") {
        return false;
    }
    const CPOP3ReplyParser::SStat stat = CPOP3ReplyParser::ParseStat(line);
    if (stat.hasCount) {
        count = stat.count;
        m_messageCount = stat.count;
    }
    if (!stat.hasSize) {
        return false;
    }
    size = stat.size;
    return true;
}

// A listing's reply, its data unstuffed into body.
bool CPOP3Client::ReadListing(LONG expected, std::string& body) {
    const std::uint64_t announced = 14 * static_cast<std::uint64_t>(std::max<LONG>(expected, 0));
    return ReadMultiLine(FirstCapacity(announced), LISTING_GROWTH, MAX_LISTING_BYTES, body);
}

// One multi-line reply, its data into data. The reply's raw bytes and its data each start with
// room for capacity bytes.
bool CPOP3Client::ReadMultiLine(std::size_t capacity, int growthStep, std::size_t maxBytes,
                                std::string& data) {
    std::unique_ptr<char[]> buffer(new char[capacity]);
    CReplyBuffer reply(buffer.get(), static_cast<int>(capacity), nullptr, growthStep);
    CPOP3MultiLineFramer framer(capacity);
    if (!ReceiveUntil(reply, framer, CReplyReader::Limits::ForBulk(AsDword(m_timeout), maxBytes))) {
        return false;
    }
    data = framer.TakeData();
    return true;
}

bool CPOP3Client::ReadListResponse(LONG expected) {
    std::string body;
    if (!ReadListing(expected, body)) {
        return false;
    }
    CPOP3ReplyParser::ParseSizes(body, m_sizes);
    return true;
}

bool CPOP3Client::ReadUidlResponse(LONG expected) {
    std::string body;
    if (!ReadListing(expected, body)) {
        return false;
    }
    CPOP3ReplyParser::ParseUids(body, m_uids);
    return true;
}

bool CPOP3Client::ReadMultiLineResponse(std::string& text, DWORD sizeHint) {
    std::string data;
    if (!ReadMultiLine(FirstCapacity(sizeHint), MESSAGE_GROWTH, MAX_MESSAGE_BYTES, data)) {
        return false;
    }
    text = std::move(data);
    return true;
}
