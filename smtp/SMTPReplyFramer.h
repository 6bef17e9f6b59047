// The reply reader's framer for SMTP: a reply ends with its first line that is not a
// continuation line (CSMTPReplyParser::CompleteLength), scanned once however the reply is cut.
#pragma once

#include <string>
#include <string_view>

#include "dialogue/ReplyFramer.h"
#include "smtp/SMTPReplyParser.h"

class CSMTPReplyFramer : public CReplyFramer {
public:
    explicit CSMTPReplyFramer(std::string_view lineEnd) : m_lineEnd(lineEnd) {}

    std::size_t CompleteLength(std::string_view data) override {
        return CSMTPReplyParser::CompleteLength(data, m_lineEnd, m_scan);
    }

private:
    std::string m_lineEnd;
    CSMTPReplyParser::Scan m_scan;
};
