// The reply reader's framer for POP3 multi-line replies (LIST, UIDL, RETR, TOP; RFC 1939 §3).
// A reply whose status line is not positive is that one line: a server answers a failed
// command with a single "-ERR" line and no data, so waiting for an end-of-data line would only
// wait out the time-out. A positive reply ends with its end-of-data line, the first CR LF "."
// CR LF after the status line's CR LF (a data line that begins with a period carries a second
// one, so none can look like it), found however the reply is cut and with each byte scanned
// once.
#pragma once

#include <cstddef>
#include <string_view>

#include "dialogue/MarkerFramer.h"
#include "dialogue/ReplyFramer.h"

class CPOP3MultiLineFramer : public CReplyFramer {
public:
    std::size_t CompleteLength(std::string_view data) override;

private:
    CMarkerFramer m_statusLine{"\r\n"};
    // Searches from the status line's own CR LF on, so that data ending at once (".\r\n"
    // right after the status line) is found too.
    CMarkerFramer m_endOfData{"\r\n.\r\n"};
    std::size_t m_statusLength = 0;
    bool m_positive = false;
};
