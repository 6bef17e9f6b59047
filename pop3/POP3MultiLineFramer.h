// The reply reader's framer for POP3 multi-line replies (LIST, UIDL, RETR, TOP; RFC 1939 §3),
// which takes the data out as it frames them.
//
// A reply whose status line is not positive is that one line: a server answers a failed
// command with a single "-ERR" line and no data, so waiting for an end-of-data line would only
// wait out the time-out. A positive reply's data go through the shared unstuffer as they arrive:
// it removes the period the server added to every line that begins with one, and the reply ends
// with the end-of-data line it finds, however the reply is cut. Each byte is looked at once, so
// the data are ready when the last piece has come. The reader may take the bytes it has fed
// out of the receive buffer (TakeBytes), so that only the data hold the reply; a line sink
// takes the data's complete lines as they come, so that a listing is parsed as it arrives
// rather than held whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "dialogue/MarkerFramer.h"
#include "dialogue/ReplyFramer.h"
#include "encoding/DotUnstuffer.h"

class CPOP3MultiLineFramer : public CReplyFramer {
public:
    // Takes complete data lines (one or more, each with its line feed) as they come.
    using LineSink = std::function<void(std::string_view lines)>;

    // reserve: room for the data made at the start (a bounded guess; the data grow as they
    // arrive, doubling, but never past maxData bytes of room at a time beyond what they need,
    // so that data held at a bound take about that much memory). With a sink, the data keep
    // only the line that has not ended yet.
    explicit CPOP3MultiLineFramer(std::size_t reserve = 0, LineSink sink = {},
                                  std::size_t maxData = SIZE_MAX);

    std::size_t CompleteLength(std::string_view data) override;
    // The data bytes fed to the unstuffer since the last call: the status line stays.
    STaken TakeBytes() override;
    bool TakesBytes() const override { return true; }

    // The status line without its CR LF; empty until it is complete.
    std::string_view StatusLine() const { return m_status; }
    // What a failed reply showed: while the status line is incomplete, at most maxStatus bytes
    // of held (the bytes received); after it, the status line, CR LF and at most maxData bytes
    // of the data.
    std::string Shown(std::string_view held, std::size_t maxStatus, std::size_t maxData) const;

    // The data of a complete positive reply, taken out of the framer: its lines unstuffed,
    // without the end-of-data line. The line end before that line ends the last data line and
    // belongs to the data (RFC 1939 §3), so a retrieved message is as long as LIST says. Empty
    // for a negative reply.
    std::string TakeData();

private:
    void Sink(std::size_t from);
    void MakeRoom(std::size_t bytes);
    static void Reserve(std::string& data, std::size_t room);

    CMarkerFramer m_statusLine{"\r\n"};
    CDotUnstuffer m_unstuffer;
    LineSink m_sink;
    std::size_t m_maxData = SIZE_MAX;
    std::string m_status;
    std::string m_data;
    std::size_t m_statusLength = 0;
    std::size_t m_fed = 0;  // bytes of the reply the unstuffer has taken
    bool m_positive = false;
};
