// The reply reader that both protocol clients share: it receives from a byte source until the
// protocol's framer reports a whole reply, under the time and size limits the caller passes for
// that reply. What a reply means, and which failure text a status deserves, is the protocol's.
//
// The contract, for a protocol written on top of it:
// - One framer object per reply (CReplyFramer): the reader calls it with everything received
//   for the reply so far, first with the bytes left over from the previous read (before any
//   wait), then after every receive, so a reply already received is returned without waiting.
// - On Complete the buffer holds exactly the reply (its end marker included), terminated; the
//   bytes after it are kept and begin the next Read. On any other status the buffer holds what
//   was received (the partial text for the protocol's last response) and nothing is kept.
// - The reader sets the thread's last error and writes no text: TimedOut sets WSAETIMEDOUT
//   (10060), TooLong WSAEMSGSIZE (10040), SocketError leaves the source's error, Closed leaves
//   the last error as it was (a clean close is no error).
// - Time limits (Limits): the idle time-out counts silence since the last byte received, so data
//   restarts it; the whole-reply bound counts from the start of Read; the low-speed limit fails a
//   reply when fewer than minBytesPerIdle bytes arrive in a period of idleMs. The limits are
//   looked at before every wait; a wait lasts POLL_STEP_MS at most and ends as soon as data
//   arrives, so a silent peer holds the caller for a limit plus at most one step, and a limit of
//   0 still takes bytes that are already there.
// - A framer may take the bytes it has judged out of the buffer (CReplyFramer::TakeBytes): the
//   reader removes them after each look, so a long reply is held once, by the framer, and the
//   buffer keeps only what the framer has not taken (it then grows only when that needs room).
//   The buffer then holds, on Complete and on failure alike, only those bytes.
// - The byte limit counts every byte received for the reply, held or taken: a reply that is not
//   complete once maxBytes bytes have come fails with TooLong, and no receive asks for more than
//   what is left up to maxBytes, so a peer cannot make the reader take in more.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>

#include "dialogue/ByteSource.h"
#include "dialogue/ReplyBuffer.h"
#include "dialogue/ReplyFramer.h"
#include "dialogue/TickSource.h"
#include "platform/Types.h"

class CReplyReader {
public:
    enum class Status {
        Complete,     // the framer found a whole reply
        TimedOut,     // a time limit ran out (10060)
        Closed,       // the peer closed before the reply was complete
        SocketError,  // the wait or a receive failed (the source's last error)
        TooLong,      // maxBytes held and still incomplete (10040)
    };

    // A time-out value that means none (a LONG time-out of -1 taken as unsigned).
    static constexpr DWORD NO_TIMEOUT = 0xFFFFFFFFu;
    static constexpr std::uint64_t NO_LIMIT = std::numeric_limits<std::uint64_t>::max();
    // Longest wait between two looks at the clock.
    static constexpr DWORD POLL_STEP_MS = 250;
    // How many idle time-outs a status reply may take in all.
    static constexpr std::uint64_t WHOLE_REPLY_IDLE_PERIODS = 10;
    // The most room a reply's own announcement (CReplyFramer::LengthHint) makes at once beyond
    // what has arrived: a server that announces much and sends little makes the buffer no
    // larger than this.
    static constexpr std::size_t ANNOUNCED_ROOM_BYTES = std::size_t{8} << 20;
    // What a bulk reply must bring in every idle time-out period.
    static constexpr std::size_t LOW_SPEED_BYTES = 1024;

    struct Limits {
        DWORD idleMs = NO_TIMEOUT;         // silence allowed since the last byte
        std::uint64_t wholeMs = NO_LIMIT;  // time allowed for the whole reply
        std::size_t minBytesPerIdle = 0;   // bytes due in every idleMs period (0: no check)
        std::size_t maxBytes = std::numeric_limits<std::size_t>::max();

        // A status reply (an SMTP reply, a POP3 status line): the idle time-out, and at most
        // WHOLE_REPLY_IDLE_PERIODS idle time-outs in all, so that a server trickling bytes
        // without ending its line cannot hold the caller for ever. NO_TIMEOUT: no time limit.
        static Limits ForStatus(DWORD idleMs, std::size_t maxBytes);
        // A bulk reply that may rightly be large (a POP3 listing or message): the idle time-out,
        // and LOW_SPEED_BYTES in every idle period however long the whole takes, so a big
        // message over a slow link still arrives. NO_TIMEOUT: no time limit.
        static Limits ForBulk(DWORD idleMs, std::size_t maxBytes);
        // The reply to the QUIT that closes a connection after a failure: one idle time-out in
        // all, so that a server which has already held the caller for one reply's bounds cannot
        // do so again. NO_TIMEOUT: no time limit.
        static Limits ForQuitAfterFailure(DWORD idleMs, std::size_t maxBytes);
    };

    // Why a read that did not complete failed, in words that follow a failure text: "the reply
    // timed out", "the server closed the connection", "the reply is longer than <maxBytes>
    // bytes", "receiving failed, GetLastError returns: <n>" (the thread's last error); empty for
    // Complete.
    static std::string DescribeFailure(Status status, std::size_t maxBytes);

    // source and ticks must outlive the reader.
    explicit CReplyReader(CByteSource& source, CTickSource& ticks = CTickSource::System())
        : m_source(source), m_ticks(ticks) {}
    CReplyReader(const CReplyReader&) = delete;
    CReplyReader& operator=(const CReplyReader&) = delete;

    // Reads one reply into reply (see the contract above).
    Status Read(CReplyBuffer& reply, CReplyFramer& framer, const Limits& limits);

    // Forgets the bytes kept after the last reply; a new connection starts with none.
    void Discard() { m_pending.clear(); }
    const std::string& Pending() const { return m_pending; }

private:
    Status Receive(CReplyBuffer& reply, std::size_t left, bool taking, std::size_t& received);
    static void MakeAnnouncedRoom(CReplyBuffer& reply, std::size_t hint, std::size_t maxBytes);

    CByteSource& m_source;
    CTickSource& m_ticks;
    std::string m_pending;
};
