#include "message/AddressListParser.h"

#include "message/TrimSpace.h"
#include "platform/LastError.h"

namespace {

constexpr std::size_t NONE = std::string_view::npos;

// The position of the quote that closes the quoted string opening at open, or NONE. A backslash
// makes the character after it an ordinary one (RFC 5322 §3.2.4), as received names carry it:
// "Joe \"JJ\" Smith" is one quoted string.
std::size_t ClosingQuote(std::string_view text, std::size_t open) {
    for (std::size_t i = open + 1; i < text.size(); ++i) {
        if (text[i] == '\\') {
            ++i;
        } else if (text[i] == '"') {
            return i;
        }
    }
    return NONE;
}

// The first c at or after from that stands outside double quotes, or NONE.
std::size_t FindOutsideQuotes(std::string_view item, char c, std::size_t from) {
    for (std::size_t i = from; i < item.size(); ++i) {
        if (item[i] == '"') {
            i = ClosingQuote(item, i);
            if (i == NONE) {
                return NONE;
            }
        } else if (item[i] == c) {
            return i;
        }
    }
    return NONE;
}

// One item of an address list; false when it is malformed (a "<" without a later ">"). Angle
// brackets inside a quoted name belong to the name.
bool ParseAddressItem(std::string_view item, std::vector<CMailAddress>& out) {
    std::string_view name;
    std::string_view address = item;
    const std::size_t open = FindOutsideQuotes(item, '<', 0);
    if (open != NONE) {
        const std::size_t close = FindOutsideQuotes(item, '>', 0);
        if (close == NONE || close < open) {
            return false;
        }
        name = item.substr(0, open);
        address = item.substr(open + 1, close - open - 1);
    }
    name = corvelin::TrimSpace(name);
    address = corvelin::TrimSpace(address);
    if (!address.empty()) {
        out.emplace_back(std::string(name), std::string(address));
    }
    return true;
}

}  // namespace

std::vector<CMailAddress> CAddressListParser::Parse(std::string_view text) {
    std::vector<CMailAddress> result;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i < text.size() && text[i] == '"') {
            i = ClosingQuote(text, i);
            if (i == NONE) {
                return result;  // an unterminated quote drops the item it begins
            }
            continue;
        }
        if (i == text.size() || text[i] == ',' || text[i] == ';') {
            if (!ParseAddressItem(text.substr(start, i - start), result)) {
                SetLastError(ERROR_INVALID_DATA);
                return {};
            }
            start = i + 1;
        }
    }
    return result;
}
