// CIMAPClient's commands on messages by UID (RFC 3501 §6.4.8): SEARCH, FETCH, STORE, COPY,
// MOVE, EXPUNGE, and APPEND, IDLE and NOOP.
#include <algorithm>
#include <chrono>
#include <string>
#include <thread>

#include "imap/IMAPClient.h"
#include "imap/MailboxName.h"
#include "platform/LastError.h"

namespace {

std::string Joined(const SIMAPValue& list) {
    std::string joined;
    for (const SIMAPValue& item : list.items) {
        if (!joined.empty()) {
            joined.push_back(' ');
        }
        joined.append(item.text);
    }
    return joined;
}

// The flags as a caller writes them ("\Seen \Flagged"), as a parenthesised list.
std::string FlagList(std::string_view flags) {
    if (flags.starts_with('(')) {
        return std::string(flags);
    }
    return "(" + std::string(flags) + ")";
}

// Reads one FETCH response's items (RFC 3501 §7.4.2) into fetched.
void TakeItems(const SIMAPValue& items, CIMAPClient::SFetched& fetched) {
    for (std::size_t i = 0; i + 1 < items.items.size(); i += 2) {
        const SIMAPValue& name = items.items[i];
        const SIMAPValue& value = items.items[i + 1];
        if (name.IsAtom("UID")) {
            value.ToNumber(fetched.uid);
        } else if (name.IsAtom("FLAGS") && value.kind == SIMAPValue::Kind::List) {
            fetched.hasFlags = true;
            fetched.flags = Joined(value);
        } else if (name.IsAtom("RFC822.SIZE")) {
            fetched.hasSize = value.ToNumber(fetched.size);
        } else if (name.IsAtom("BODY[]") || name.IsAtom("BODY[HEADER]")) {
            fetched.hasBody = value.kind != SIMAPValue::Kind::List;
            fetched.body.assign(value.text);
        }
    }
}

}  // namespace

bool CIMAPClient::LoadUids() {
    if (m_uidsLoaded) {
        return true;
    }
    std::vector<std::uint32_t> uids(m_exists, 0);
    if (m_exists > 0) {
        CIMAPCommand command(NextTag(), "FETCH");
        command.Raw("1:* (UID)");
        const bool fetched = Run(command, [&](const SIMAPResponse& response) {
            if (!response.HasName("FETCH") || response.values.empty() || response.number == 0 ||
                response.values[0].kind != SIMAPValue::Kind::List) {
                return;
            }
            SFetched items;
            TakeItems(response.values[0], items);
            if (response.number > uids.size()) {
                uids.resize(response.number, 0);
            }
            uids[response.number - 1] = items.uid;
        });
        if (!fetched) {
            return false;
        }
        uids.resize(m_exists, 0);
    }
    m_uids = std::move(uids);
    m_uidsLoaded = true;
    return true;
}

bool CIMAPClient::MessageUid(std::uint32_t sequence, std::uint32_t& uid) {
    if (!LoadUids()) {
        return false;
    }
    if (sequence == 0 || sequence > m_uids.size() || m_uids[sequence - 1] == 0) {
        return Fail(Outcome::BadArgument,
                    "no message with sequence number " + std::to_string(sequence));
    }
    uid = m_uids[sequence - 1];
    return true;
}

// RFC 3501 §6.4.4: a charset is named only when the criteria need one; UTF-8 is the one every
// server must know (RFC 9051 §6.4.4), and a literal carries its bytes.
bool CIMAPClient::Search(std::string_view criteria, std::vector<std::uint32_t>& uids) {
    CIMAPCommand command(NextTag(), "UID SEARCH", HasCapability("LITERAL+"));
    if (CIMAPCommand::HasEightBit(criteria)) {
        command.Raw("CHARSET UTF-8");
    }
    command.SearchCriteria(criteria);
    std::vector<std::uint32_t> found;
    const bool searched = Run(command, [&](const SIMAPResponse& response) {
        if (!response.HasName("SEARCH")) {
            return;
        }
        for (const SIMAPValue& value : response.values) {
            std::uint32_t uid = 0;
            if (value.ToNumber(uid)) {
                found.push_back(uid);
            }
        }
    });
    if (searched) {
        uids = std::move(found);
    }
    return searched;
}

// Only the FETCH that names the UID asked for counts: others (flags changed by another client,
// RFC 3501 §7.4.2) may come in between.
bool CIMAPClient::Fetch(std::uint32_t uid, std::string_view items, SFetched& fetched) {
    CIMAPCommand command(NextTag(), "UID FETCH");
    command.Raw(std::to_string(uid)).Raw("(" + std::string(items) + ")");
    bool found = false;
    const bool ran = Run(command, [&](const SIMAPResponse& response) {
        if (!response.HasName("FETCH") || response.values.empty() ||
            response.values[0].kind != SIMAPValue::Kind::List) {
            return;
        }
        SFetched got;
        TakeItems(response.values[0], got);
        if (got.uid != uid) {
            return;
        }
        if (!found) {
            fetched = std::move(got);
            found = true;
            return;
        }
        // A second response for the same message adds what the first lacked.
        if (got.hasFlags) {
            fetched.hasFlags = true;
            fetched.flags = std::move(got.flags);
        }
        if (got.hasBody && !fetched.hasBody) {
            fetched.hasBody = true;
            fetched.body = std::move(got.body);
        }
        if (got.hasSize) {
            fetched.hasSize = true;
            fetched.size = got.size;
        }
    });
    if (!ran) {
        return false;
    }
    if (!found) {
        WSASetLastError(WSAEPROTONOSUPPORT);
        return Fail(Outcome::Refused, "no message with UID " + std::to_string(uid));
    }
    return true;
}

bool CIMAPClient::Store(std::uint32_t uid, std::string_view flags, bool add) {
    CIMAPCommand command(NextTag(), "UID STORE");
    command.Raw(std::to_string(uid)).Raw(add ? "+FLAGS" : "-FLAGS").Raw(FlagList(flags));
    return Run(command);
}

bool CIMAPClient::Copy(std::uint32_t uid, std::string_view mailbox) {
    CIMAPCommand command(NextTag(), "UID COPY", HasCapability("LITERAL+"));
    command.Raw(std::to_string(uid)).String(corvelin::imap::EncodeMailboxName(mailbox));
    return Run(command);
}

bool CIMAPClient::Move(std::uint32_t uid, std::string_view mailbox) {
    if (HasCapability("MOVE")) {
        CIMAPCommand command(NextTag(), "UID MOVE", HasCapability("LITERAL+"));
        command.Raw(std::to_string(uid)).String(corvelin::imap::EncodeMailboxName(mailbox));
        return Run(command);
    }
    if (!Copy(uid, mailbox) || !Delete(uid)) {
        return false;
    }
    // Without UIDPLUS an EXPUNGE also removes other messages marked \Deleted (RFC 6851 §3.3).
    if (HasCapability("UIDPLUS")) {
        CIMAPCommand command(NextTag(), "UID EXPUNGE");
        command.Raw(std::to_string(uid));
        return Run(command);
    }
    return Expunge();
}

bool CIMAPClient::Delete(std::uint32_t uid) {
    CIMAPCommand command(NextTag(), "UID STORE");
    command.Raw(std::to_string(uid)).Raw("+FLAGS.SILENT (\\Deleted)");
    return Run(command);
}

bool CIMAPClient::Expunge() {
    CIMAPCommand command(NextTag(), "EXPUNGE");
    return Run(command);
}

bool CIMAPClient::Append(std::string_view mailbox, std::string_view message,
                         std::string_view flags) {
    CIMAPCommand command(NextTag(), "APPEND", HasCapability("LITERAL+"));
    command.String(corvelin::imap::EncodeMailboxName(mailbox));
    if (!flags.empty()) {
        command.Raw(FlagList(flags));
    }
    command.Literal(message);
    return Run(command);
}

bool CIMAPClient::WaitForChange(DWORD timeoutMs, bool& changed) {
    changed = false;
    if (!m_connected) {
        return NotConnected();
    }
    m_changed = false;
    if (!HasCapability("IDLE")) {
        return Poll(timeoutMs, changed);
    }
    // RFC 2177 §3: an IDLE is ended and issued again before the server's 30-minute inactivity
    // time-out can log the client out.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        const DWORD wait = static_cast<DWORD>(
            std::clamp<long long>(left.count(), 0, static_cast<long long>(m_idleRenewalMs)));
        if (!Idle(wait, changed)) {
            return false;
        }
        if (changed || left.count() <= static_cast<long long>(m_idleRenewalMs)) {
            return true;
        }
    }
}

// RFC 2177: IDLE, the server's "+", untagged data while it lasts, then DONE and the tagged OK.
// Responses are read only once their first bytes are there, so the deadline never cuts one.
bool CIMAPClient::Idle(DWORD timeoutMs, bool& changed) {
    CIMAPCommand command(NextTag(), "IDLE");
    m_transport.SetTimeout(m_settings);
    if (!SendCommand(command, nullptr) || !AwaitContinuation(command.Tag(), nullptr)) {
        return false;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!m_changed && !m_bye) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            break;
        }
        bool readable = !m_transport.Reader().Pending().empty();
        if (!readable &&
            !m_transport.WaitReadable(static_cast<DWORD>(std::min<long long>(left.count(), 250)),
                                      readable)) {
            return FailRead(static_cast<int>(CReplyReader::Status::SocketError), "");
        }
        if (readable) {
            SIMAPResponse::Kind kind = SIMAPResponse::Kind::Untagged;
            std::string tag;
            if (!ReadResponse(nullptr, kind, tag)) {
                return false;
            }
        }
    }
    changed = m_changed;
    if (m_bye) {
        return AwaitTagged(command.Tag(), nullptr);
    }
    if (!m_transport.Send("DONE\r\n")) {
        return FailRead(static_cast<int>(CReplyReader::Status::SocketError), "");
    }
    return AwaitTagged(command.Tag(), nullptr);
}

bool CIMAPClient::Poll(DWORD timeoutMs, bool& changed) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        CIMAPCommand command(NextTag(), "NOOP");
        if (!Run(command)) {
            return false;
        }
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (m_changed || left.count() <= 0) {
            break;
        }
        std::this_thread::sleep_for(
            std::chrono::milliseconds(std::min<long long>(left.count(), POLL_INTERVAL_MS)));
    }
    changed = m_changed;
    return true;
}
