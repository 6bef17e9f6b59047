// Where an IMAP response ends, for the reply reader: at the end of its line, unless the line
// ends in a literal announcement, in which case after the literal's bytes and the line that
// follows (RFC 3501 §4.3), as CIMAPResponseParser decides it. The scan resumes where the last
// call stopped and steps over a literal's bytes without looking at them, so a message of n
// bytes costs O(n) however it trickles in.
//
// A literal announced beyond the limit, or a line outside literals longer than the limit, ends
// the response at once as far as it came (the reader then stops receiving) with Failure set:
// the client refuses such a response instead of waiting for it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "dialogue/ReplyFramer.h"
#include "imap/IMAPResponseParser.h"

class CIMAPResponseFramer : public CReplyFramer {
public:
    explicit CIMAPResponseFramer(const SIMAPLimits& limits = SIMAPLimits()) : m_limits(limits) {}

    std::size_t CompleteLength(std::string_view data) override;
    // Where the literal being received ends, and the line after it begins.
    std::size_t LengthHint() const override { return m_lineStart; }

    // Why the response was cut short; empty when it was not.
    const std::string& Failure() const { return m_failure; }

private:
    std::size_t FailAt(std::size_t length, std::string failure);

    SIMAPLimits m_limits;
    std::size_t m_lineStart = 0;  // the line being scanned (after the last literal)
    std::size_t m_scanned = 0;    // bytes of that line known to hold no LF
    bool m_firstLine = true;
    std::string m_failure;
};
