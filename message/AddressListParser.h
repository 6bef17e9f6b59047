// The parser of address lists: the To, Cc and Bcc texts a caller sets, and the address fields of
// a received header.
#pragma once

#include <string_view>
#include <vector>

#include "message/MailAddress.h"

class CAddressListParser {
public:
    // Items are separated by "," or ";" outside double quotes; an item is a bare address or a
    // name (double quotes kept) followed by the address in angle brackets. Inside double quotes
    // a backslash escapes the next character, and "<", ">", "," and ";" belong to the name
    // (received names are handed out so, RFC 5322 §3.2.4); name and address are
    // trimmed and items without an address are dropped. An unterminated double quote drops the
    // item it begins and ends the list (earlier items stay). An item with "<" but no ">", or
    // whose first ">" comes before its "<", makes the whole result empty and sets the thread's
    // last error to ERROR_INVALID_DATA.
    static std::vector<CMailAddress> Parse(std::string_view text);
};
