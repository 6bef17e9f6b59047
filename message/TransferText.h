// Line ends and leading periods of message texts. The data phase of SMTP ends at a line holding
// a single period, so every line that begins with a period travels with that period doubled
// (RFC 5321 §4.5.2); the receiving server removes one. The doubling itself is the dot-stuffing
// codec's (encoding/DotStuffer, encoding/DotUnstuffer); these say where the model applies it.
#pragma once

#include <string>
#include <string_view>

namespace corvelin {

// The stored form of a text part: CR LF, a lone CR and a lone LF each become CR LF, then every
// period that follows a line feed is doubled (a period at the very start of the text is not).
std::string ToTransferForm(std::string_view text);

// Undoes the doubling of ToTransferForm: a period that begins a line after a line feed loses
// one (in a stored text such a period is always one of a pair).
std::string RemoveStoredStuffing(std::string_view stored);

// Appends text to out with every period that begins a line doubled, the very start of text
// counting as a line start: the wire form of a rendered piece.
void AppendStuffed(std::string& out, std::string_view text);

}  // namespace corvelin
