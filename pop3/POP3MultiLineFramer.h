// The reply reader's framer for POP3 multi-line replies (LIST, UIDL, RETR, TOP; RFC 1939 §3),
// which takes the data out as it frames them.
//
// A reply whose status line is not positive is that one line: a server answers a failed
// command with a single "-ERR" line and no data, so waiting for an end-of-data line would only
// wait out the time-out. A positive reply's data go through the shared unstuffer as they arrive:
// it removes the period the server added to every line that begins with one, and the reply ends
// with the end-of-data line it finds, however the reply is cut. Each byte is looked at once, so
// the data are ready when the last piece has come.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "dialogue/MarkerFramer.h"
#include "dialogue/ReplyFramer.h"
#include "encoding/DotUnstuffer.h"

class CPOP3MultiLineFramer : public CReplyFramer {
public:
    // reserve: room for the data made at the start (a bounded guess; the data grow as they
    // arrive).
    explicit CPOP3MultiLineFramer(std::size_t reserve = 0) { m_data.reserve(reserve); }

    std::size_t CompleteLength(std::string_view data) override;

    // The data of a complete positive reply, taken out of the framer: its lines unstuffed,
    // without the end-of-data line and the line end just before it (so the last line has none
    // of its own). Empty for a negative reply.
    std::string TakeData();

private:
    CMarkerFramer m_statusLine{"\r\n"};
    CDotUnstuffer m_unstuffer;
    std::string m_data;
    std::size_t m_statusLength = 0;
    std::size_t m_fed = 0;  // bytes of the reply the unstuffer has taken
    bool m_positive = false;
};
