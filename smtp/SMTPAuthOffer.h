// The login mechanisms an SMTP server lists in its reply to EHLO: the parameters of the keyword
// AUTH (RFC 4954 §3), and of "AUTH=", the form that servers older than that RFC still send.
#pragma once

#include <string>
#include <string_view>
#include <vector>

class CSMTPAuthOffer {
public:
    // The mechanism names (upper case, each once, in the order listed) of every line after the
    // first of the reply (given without its final line end) whose keyword is AUTH, compared
    // without regard to case; empty when no line lists any.
    static std::vector<std::string> Mechanisms(std::string_view ehloReply,
                                               std::string_view lineEnd);
};
