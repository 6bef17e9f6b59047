/*
 * Cuts the text at separators outside double quotes and hands each slice to ParseAddressItem,
 * which appends to the shared result or rejects the list.
 */
#include "message/AddressListParser.h"

#include "message/TrimSpace.h"
#include "platform/LastError.h"

namespace {

// One item of an address list; false when it is malformed (a "<" without a later ">").
bool ParseAddressItem(std::string_view item, std::vector<CMailAddress>& out) {
    std::string_view name;
    std::string_view address = item;
    const std::size_t open = item.find('<');
    if (open != std::string_view::npos) {
        // This finds the first ">" of the whole item, so "a> <b@x>" is malformed although a later
        // ">" closes the bracket.
        const std::size_t close = item.find('>');
        if (close == std::string_view::npos || close < open) {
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
    // i runs up to text.size() so that the end of the text closes the last item as a separator
    // would.
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i < text.size() && text[i] == '"') {
            // Jumps to the closing quote, and the loop's ++i steps past it, so the comma in "Doe,
            // J" <j@x> does not split the item.
            i = text.find('"', i + 1);
            if (i == std::string_view::npos) {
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
