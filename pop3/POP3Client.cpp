// The readers of CPOP3Client: one reply each, through the shared reply reader.
#include "pop3/POP3Client.h"

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "dialogue/FormatText.h"
#include "dialogue/MarkerFramer.h"
#include "platform/LastError.h"
#include "pop3/POP3MultiLineFramer.h"
#include "pop3/POP3ReplyParser.h"

namespace {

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
    m_transport.Close();
}

void CPOP3Client::SetTimeout(LONG timeoutMs) {
    m_settings.timeoutMs = timeoutMs;
    m_transport.SetTimeout(m_settings);
}

std::size_t CPOP3Client::MessageBound(DWORD listedSize) {
    if (listedSize == NO_SIZE) {
        return MAX_MESSAGE_BYTES;
    }
    const std::uint64_t bound = 2 * std::uint64_t{listedSize} + MESSAGE_SLACK_BYTES;
    return static_cast<std::size_t>(std::min<std::uint64_t>(bound, MAX_MESSAGE_BYTES));
}

std::size_t CPOP3Client::ListingBound(LONG expected, std::size_t lineBytes) {
    const std::uint64_t count = static_cast<std::uint64_t>(std::max<LONG>(expected, 0));
    const std::uint64_t bound = count * lineBytes + LISTING_SLACK_BYTES;
    return static_cast<std::size_t>(std::min<std::uint64_t>(bound, MAX_LISTING_BYTES));
}

bool CPOP3Client::ReceiveUntil(CReplyBuffer& reply, CReplyFramer& framer,
                               const CReplyReader::Limits& limits) {
    Begin();
    const CReplyReader::Status status = m_reader.Read(reply, framer, limits);
    if (status != CReplyReader::Status::Complete) {
        return FailReply(status, reply, limits.maxBytes);
    }
    if (!CPOP3ReplyParser::IsPositive(reply.View())) {
        const std::size_t line = CPOP3ReplyParser::StatusLineLength(reply.View());
        return FailRefused(reply.View().substr(0, line - 2));
    }
    return true;
}

bool CPOP3Client::FailRefused(std::string_view line) {
    m_lastResponse.assign(line);
    m_outcome = SDialogueOutcome::Failure(SDialogueOutcome::Kind::Refused, "");
    WSASetLastError(WSAEPROTONOSUPPORT);
    return false;
}

SDialogueOutcome::Kind CPOP3Client::KindOf(CReplyReader::Status status) {
    switch (status) {
        case CReplyReader::Status::Complete:
            return SDialogueOutcome::Kind::Ok;
        case CReplyReader::Status::TimedOut:
            return SDialogueOutcome::Kind::TimedOut;
        case CReplyReader::Status::Closed:
            return SDialogueOutcome::Kind::Closed;
        case CReplyReader::Status::TooLong:
            return SDialogueOutcome::Kind::TooLong;
        case CReplyReader::Status::SocketError:
            break;
    }
    return SDialogueOutcome::Kind::SocketError;
}

// The reader has set the last error, which stays.
void CPOP3Client::ReadFailure(CReplyReader::Status status, std::size_t maxBytes) {
    const int error = WSAGetLastError();
    m_outcome =
        SDialogueOutcome::Failure(KindOf(status), CReplyReader::DescribeFailure(status, maxBytes));
    m_outcome.socketError = status == CReplyReader::Status::SocketError ? error : 0;
    WSASetLastError(error);
}

// The text received so far is all there is to show.
bool CPOP3Client::FailReply(CReplyReader::Status status, const CReplyBuffer& reply,
                            std::size_t maxBytes) {
    ReadFailure(status, maxBytes);
    m_lastResponse.assign(reply.View());
    return false;
}

CReplyReader::Limits CPOP3Client::StatusLimits() const {
    return CReplyReader::Limits::ForStatus(m_settings.IdleMs(), MAX_STATUS_BYTES);
}

bool CPOP3Client::ReadStatusLine() {
    return ReadStatusLineWithin(StatusLimits());
}

bool CPOP3Client::ReadStatusLineWithin(const CReplyReader::Limits& limits) {
    char buffer[STATUS_BUFFER];
    CReplyBuffer reply(buffer, STATUS_BUFFER, nullptr, LISTING_GROWTH);
    CMarkerFramer framer("\r\n");
    return ReceiveUntil(reply, framer, limits);
}

bool CPOP3Client::ReadStatResponse(LONG& count, LONG& size) {
    char buffer[STAT_BUFFER];
    CReplyBuffer reply(buffer, STAT_BUFFER, nullptr, LISTING_GROWTH);
    CMarkerFramer framer("\r\n");
    if (!ReceiveUntil(reply, framer, StatusLimits())) {
        return false;
    }
    const std::string_view line = reply.View().substr(0, reply.View().size() - 2);
    // This reply alone wants the capitals of RFC 1939 §5.
    if (line.substr(0, 3) != "+OK") {
        m_outcome.kind = SDialogueOutcome::Kind::Malformed;
        return false;
    }
    const CPOP3ReplyParser::SStat stat = CPOP3ReplyParser::ParseStat(line);
    if (stat.hasCount) {
        count = stat.count;
        m_messageCount = stat.count;
    }
    if (!stat.hasSize) {
        m_outcome.kind = SDialogueOutcome::Kind::Malformed;
        return false;
    }
    size = stat.size;
    return true;
}

// A listing's reply: its lines go to take as they arrive, so that the listing is never held
// whole beside what is made of it; take returns how many entries it holds. A listing of more
// entries than STAT counted fails whole, once it has come, so that the next reply is read from
// where it begins; the lines after the excess are not taken.
bool CPOP3Client::ReadListing(LONG expected, std::size_t lineBytes,
                              const std::function<std::size_t(std::string_view lines)>& take) {
    const std::size_t allowed = static_cast<std::size_t>(std::max<LONG>(expected, 0));
    bool over = false;
    const auto offer = [&](std::string_view lines) { over = over || take(lines) > allowed; };
    std::string rest;
    if (!ReadMultiLine(LISTING_GROWTH, ListingBound(expected, lineBytes), rest, offer)) {
        return false;
    }
    offer(rest);
    if (over) {
        m_outcome = SDialogueOutcome::Failure(
            SDialogueOutcome::Kind::TooLong,
            FormatText("the listing holds more lines than the %ld messages STAT counted",
                       static_cast<long>(allowed)));
        m_lastResponse = m_multiLineStatus;
        WSASetLastError(WSAEMSGSIZE);
        return false;
    }
    return true;
}

// One multi-line reply, its data into data (or, with a sink, line by line into the sink). The
// framer takes the data out of the receive buffer as they come, so they are held once.
bool CPOP3Client::ReadMultiLine(std::size_t capacity, std::size_t maxBytes, std::string& data,
                                CPOP3MultiLineFramer::LineSink sink) {
    // The receive buffer holds a piece at a time, a small part of a reply's bound.
    const int size =
        static_cast<int>(std::clamp<std::size_t>(maxBytes / 16, STATUS_BUFFER, MULTI_LINE_BUFFER));
    std::unique_ptr<char[]> buffer(new char[static_cast<std::size_t>(size)]);
    CReplyBuffer reply(buffer.get(), size, nullptr, MULTI_LINE_BUFFER);
    CPOP3MultiLineFramer framer(capacity, std::move(sink), maxBytes);
    const bool positive =
        ReceiveUntil(reply, framer, CReplyReader::Limits::ForBulk(m_settings.IdleMs(), maxBytes));
    m_multiLineStatus.assign(framer.StatusLine());
    if (!positive) {
        // A failure inside the data shows its status line and where the data began, not all of
        // them.
        if (!m_outcome.text.empty()) {
            m_lastResponse = framer.Shown(reply.View(), MAX_STATUS_BYTES, MAX_SHOWN_DATA);
        }
        return false;
    }
    data = framer.TakeData();
    return true;
}

bool CPOP3Client::ReadListResponse(LONG expected) {
    std::vector<std::pair<LONG, DWORD>> entries;
    if (!ReadListing(expected, LIST_LINE_BYTES, [&](std::string_view lines) {
            CPOP3ReplyParser::CollectSizes(lines, entries);
            return entries.size();
        })) {
        return false;
    }
    m_sizes.Assign(std::move(entries));
    return true;
}

bool CPOP3Client::ReadUidlResponse(LONG expected) {
    CPOP3UidListing uids;
    uids.Reserve(static_cast<std::size_t>(std::max<LONG>(expected, 0)));
    if (!ReadListing(expected, UIDL_LINE_BYTES, [&](std::string_view lines) {
            CPOP3ReplyParser::CollectUids(lines, uids);
            return uids.Size();
        })) {
        return false;
    }
    uids.Finish();
    m_uids = std::move(uids);
    return true;
}

bool CPOP3Client::ReadMultiLineResponse(std::string& text, DWORD sizeHint) {
    std::string data;
    const std::size_t first = sizeHint == NO_SIZE ? FirstCapacity(0) : FirstCapacity(sizeHint);
    if (!ReadMultiLine(first, MessageBound(sizeHint), data)) {
        return false;
    }
    text = std::move(data);
    return true;
}
