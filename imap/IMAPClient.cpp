// The dialogue core of CIMAPClient: tags, sending a command piece by piece, reading responses
// until the tagged one, and the untagged data every command may bring.
#include "imap/IMAPClient.h"

#include <cstdio>
#include <memory>

#include "dialogue/ReplyBuffer.h"
#include "dialogue/ReplyReader.h"
#include "encoding/AsciiCase.h"
#include "imap/IMAPResponseFramer.h"
#include "platform/LastError.h"

namespace {

// Cuts the whole run of CR and LF at the end, so "a1\r\n\r\n" gives "a1" and a text of line ends
// alone gives an empty view. The result points into the caller's bytes and must not outlive them.
std::string_view WithoutLineEnd(std::string_view bytes) {
    while (!bytes.empty() && (bytes.back() == '\n' || bytes.back() == '\r')) {
        bytes.remove_suffix(1);
    }
    return bytes;
}

}  // namespace

// FailRead and a malformed response clear m_connected when they close the transport, so no Logout
// is tried on a connection already lost.
CIMAPClient::~CIMAPClient() {
    if (m_connected) {
        Logout();
    }
}

// Compares whole entries, so asking for "AUTH" does not find "AUTH=PLAIN". The list is what the
// server last announced, filled by TakeCode and TakeUntagged.
bool CIMAPClient::HasCapability(std::string_view name) const {
    for (const std::string& capability : m_capabilities) {
        if (corvelin::EqualsIgnoringCase(capability, name)) {
            return true;
        }
    }
    return false;
}

// Counts up before formatting, so a counter at 0 gives "A0001"; after "A9999" comes "A0000" and
// the tags repeat. AwaitTagged compares this text to tell a command's own reply from an older one.
std::string CIMAPClient::NextTag() {
    char tag[16];
    std::snprintf(tag, sizeof tag, "A%04u", ++m_tagCounter % 10000);
    return tag;
}

// Returns false in all cases, so a caller can record the outcome and leave in one statement.
bool CIMAPClient::Fail(Outcome outcome, std::string text) {
    m_outcome = outcome;
    m_lastResponse = std::move(text);
    return false;
}

bool CIMAPClient::NotConnected() {
    WSASetLastError(WSAENOTCONN);
    return Fail(Outcome::NotConnected, "not connected");
}

// The reader set the last error; a connection whose response failed is lost for the dialogue
// (its next bytes could begin anywhere), so it is closed.
bool CIMAPClient::FailRead(int status, std::string_view partial) {
    // Saved before Close and put back after it, so that closing the socket cannot replace the
    // error the caller will look up.
    const int error = WSAGetLastError();
    m_transport.Close();
    m_connected = false;
    WSASetLastError(error);
    Outcome outcome = Outcome::SocketError;
    switch (static_cast<CReplyReader::Status>(status)) {
        case CReplyReader::Status::TimedOut:
            outcome = Outcome::TimedOut;
            break;
        case CReplyReader::Status::TooLong:
            outcome = Outcome::TooLong;
            break;
        case CReplyReader::Status::Closed:
            outcome = Outcome::Closed;
            break;
        default:
            break;
    }
    // After a BYE the last response already holds the server's farewell.
    if (m_bye && outcome == Outcome::Closed) {
        m_outcome = outcome;
        return false;
    }
    return Fail(outcome, std::string(WithoutLineEnd(partial)));
}

// One response: untagged data goes to TakeUntagged and then to handler; a continuation request
// or a tagged response is handed back through kind (and the tagged one's tag).
bool CIMAPClient::ReadResponse(const Handler& handler, SIMAPResponse::Kind& kind,
                               std::string& tag) {
    char start[4096];
    CReplyBuffer reply(start, sizeof start, nullptr, 16384);
    CIMAPResponseFramer framer(m_limits);
    // The framer decides where the response ends, and the read is bounded by the idle time from
    // the settings and by MAX_RESPONSE_BYTES.
    const CReplyReader::Status status = m_transport.Reader().Read(
        reply, framer, CReplyReader::Limits::ForBulk(m_settings.IdleMs(), MAX_RESPONSE_BYTES));
    if (status != CReplyReader::Status::Complete) {
        return FailRead(static_cast<int>(status), reply.View());
    }
    // A response can be framed to its end and still be refused by the framer; its failure text
    // then stands in for a parse result, and the parser is not run on those bytes.
    SIMAPResponse response;
    const CIMAPResponseParser::SResult parsed =
        framer.Failure().empty() ? CIMAPResponseParser::Parse(reply.View(), m_limits, response)
                                 : CIMAPResponseParser::SResult{
                                       CIMAPResponseParser::Status::TooLarge, 0, framer.Failure()};
    if (parsed.status != CIMAPResponseParser::Status::Complete) {
        // Both cases close the connection, since the dialogue cannot go on after bytes that were
        // not understood. The message quotes at most the first 200 bytes of the response.
        const bool tooLarge = parsed.status == CIMAPResponseParser::Status::TooLarge;
        WSASetLastError(tooLarge ? WSAEMSGSIZE : WSAEPROTONOSUPPORT);
        m_transport.Close();
        m_connected = false;
        return Fail(tooLarge ? Outcome::TooLong : Outcome::Malformed,
                    "The IMAP server sent " + parsed.failure + ": " +
                        std::string(WithoutLineEnd(reply.View().substr(0, 200))));
    }
    kind = response.kind;
    if (response.kind == SIMAPResponse::Kind::Continuation) {
        m_continuation.assign(WithoutLineEnd(response.bytes));
    }
    if (response.kind == SIMAPResponse::Kind::Tagged) {
        // Copied out because reply, which holds the bytes read, ends with this call; for the same
        // reason the handler has to run before the return.
        tag.assign(response.tag);
        m_lastResponse.assign(WithoutLineEnd(response.bytes));
        TakeCode(response.code);
        // A refusal still returns true: the result says that a response was read, and m_outcome
        // says how the command went.
        m_outcome = response.HasStatus("OK") ? Outcome::Ok : Outcome::Refused;
        return true;
    }
    if (response.kind == SIMAPResponse::Kind::Untagged) {
        TakeUntagged(response);
        if (handler) {
            handler(response);
        }
    }
    return true;
}

void CIMAPClient::TakeCode(std::string_view code) {
    if (code.starts_with("CAPABILITY ") || code.starts_with("capability ")) {
        m_capabilities.clear();
        // 11 is the length of "CAPABILITY " with its space. "CAPABILITY IMAP4rev1 IDLE" replaces
        // the list with "IMAP4REV1" and "IDLE"; a doubled space gives an empty word, which is
        // skipped.
        std::string_view rest = code.substr(11);
        while (!rest.empty()) {
            const std::size_t space = rest.find(' ');
            if (space != 0) {
                m_capabilities.push_back(corvelin::AsciiUpperCopy(rest.substr(0, space)));
            }
            rest = space == std::string_view::npos ? std::string_view() : rest.substr(space + 1);
        }
    } else if (corvelin::EqualsIgnoringCase(code.substr(0, 12), "UIDVALIDITY ")) {
        SIMAPValue number{SIMAPValue::Kind::Atom, code.substr(12), {}};
        number.ToNumber(m_uidValidity);
    }
}

void CIMAPClient::TakeUntagged(const SIMAPResponse& response) {
    if (response.IsStatus()) {
        TakeCode(response.code);
        if (response.HasStatus("BYE")) {
            // RFC 3501 §7.1.5: the server closes the connection; what it said is the reason.
            m_bye = true;
            m_lastResponse.assign(WithoutLineEnd(response.bytes));
        }
        return;
    }
    if (response.HasName("CAPABILITY")) {
        m_capabilities.clear();
        for (const SIMAPValue& value : response.values) {
            m_capabilities.push_back(corvelin::AsciiUpperCopy(value.text));
        }
    } else if (response.hasNumber && response.HasName("EXISTS")) {
        // A repeated count changes nothing. With m_exists at 3, "* 5 EXISTS" clears m_uidsLoaded,
        // because m_uids has no entries for messages 4 and 5.
        if (response.number != m_exists) {
            m_changed = true;
            m_uidsLoaded = m_uidsLoaded && response.number < m_exists;
        }
        m_exists = response.number;
    } else if (response.hasNumber && response.HasName("EXPUNGE")) {
        // RFC 3501 §7.4.1: the numbers of the later messages go down by one at once.
        m_changed = true;
        if (m_exists > 0) {
            --m_exists;
        }
        // m_uids is ordered by message number, which starts at 1. With UIDs 10, 11, 12, "* 2
        // EXPUNGE" erases index 1 and leaves 10, 12, so the old message 3 is found as 2. Expunges
        // must therefore be applied in the order they arrive. A number outside the list means
        // positions no longer match, so the list counts as not loaded.
        if (m_uidsLoaded && response.number >= 1 && response.number <= m_uids.size()) {
            m_uids.erase(m_uids.begin() + (response.number - 1));
        } else {
            m_uidsLoaded = false;
        }
    }
}

// Untagged data and stray continuation requests are passed over here, ReadResponse having already
// dealt with them. A refusal returns false but leaves the connection open for the next command.
bool CIMAPClient::AwaitTagged(const std::string& tag, const Handler& handler) {
    for (;;) {
        SIMAPResponse::Kind kind = SIMAPResponse::Kind::Untagged;
        std::string got;
        if (!ReadResponse(handler, kind, got)) {
            return false;
        }
        if (kind == SIMAPResponse::Kind::Tagged) {
            if (got != tag) {
                continue;  // an answer to an earlier command that was abandoned
            }
            if (m_outcome != Outcome::Ok) {
                WSASetLastError(WSAEPROTONOSUPPORT);
                return false;
            }
            return true;
        }
    }
}

// RFC 3501 §7.5: the server asks for the rest of the command with "+"; a tagged reply instead
// means it refused the command.
bool CIMAPClient::AwaitContinuation(const std::string& tag, const Handler& handler) {
    for (;;) {
        SIMAPResponse::Kind kind = SIMAPResponse::Kind::Untagged;
        std::string got;
        if (!ReadResponse(handler, kind, got)) {
            return false;
        }
        if (kind == SIMAPResponse::Kind::Continuation) {
            return true;
        }
        if (kind == SIMAPResponse::Kind::Tagged && got == tag) {
            WSASetLastError(WSAEPROTONOSUPPORT);
            // An OK that arrives before the literal was asked for cannot mean the whole command
            // was carried out, so it is not left standing as success.
            if (m_outcome == Outcome::Ok) {
                m_outcome = Outcome::Refused;
            }
            return false;
        }
    }
}

bool CIMAPClient::SendCommand(CIMAPCommand& command, const Handler& handler) {
    // Checked before the first byte goes out, so a bad argument leaves the connection and the
    // dialogue as they were.
    if (!command.Valid()) {
        WSASetLastError(WSAEINVAL);
        return Fail(Outcome::BadArgument, command.Failure());
    }
    for (const CIMAPCommand::SSegment& segment : command.Segments()) {
        if (!m_transport.Send(segment.text, segment.hidden)) {
            return FailRead(static_cast<int>(CReplyReader::Status::SocketError), "");
        }
        // A segment without a literal ends the command. Otherwise its text goes first, then the
        // literal, once the server has asked for it.
        if (!segment.hasLiteral) {
            break;
        }
        // With LiteralPlus the literal follows at once, with no wait for "+". Waiting there would
        // stall, as the server sends no such request.
        if (!command.LiteralPlus() && !AwaitContinuation(command.Tag(), handler)) {
            return false;
        }
        const bool sent = segment.secretLiteral ? m_transport.SendSecret(segment.literal)
                                                : m_transport.Send(segment.literal);
        if (!sent) {
            return FailRead(static_cast<int>(CReplyReader::Status::SocketError), "");
        }
    }
    return true;
}

bool CIMAPClient::Run(CIMAPCommand& command, const Handler& handler) {
    if (!m_connected) {
        return NotConnected();
    }
    m_transport.SetTimeout(m_settings);
    // AwaitTagged runs only after the whole command was sent; a failed SendCommand has already set
    // the outcome and the last error.
    return SendCommand(command, handler) && AwaitTagged(command.Tag(), handler);
}
