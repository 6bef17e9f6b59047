// Message-ID values (RFC 5322 §3.6.4): "<" id-left "@" id-right ">".
#pragma once

#include <string>
#include <string_view>

namespace corvelin {

// A new, unique value "<" random UUID text "@" domain ">": the domain of senderAddress (after its
// last "@") when it is a dot-atom of 7-bit characters, else the local host name, else
// "localhost".
std::string NewMessageId(std::string_view senderAddress);

// text as a caller gave it, written as a Message-ID value: white space trimmed, in angle brackets
// when it has none; "" for empty text.
std::string MessageIdValue(std::string_view text);

}  // namespace corvelin
