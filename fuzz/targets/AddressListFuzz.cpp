// ParseAddressList (CAddressListParser::Parse) against a small model of its rules: items split
// at "," and ";" outside double quotes (inside them a backslash escapes the next character), an
// unterminated quote ending the list, a "<" without a later ">" refusing the whole list, both
// looked for outside quotes; each item's address is the text in its angle brackets, or the item
// itself, trimmed, and the name what comes before "<". Every name and address found is
// a trimmed, non-empty (for addresses) piece of the text, and a refused list is empty with
// ERROR_INVALID_DATA set.
#include <cctype>
#include <string>
#include <vector>

#include "fuzz/FuzzTarget.h"
#include "message/AddressListParser.h"
#include "platform/LastError.h"

namespace {

std::string Trim(std::string_view text) {
    std::size_t first = 0;
    std::size_t last = text.size();
    while (first < last && std::isspace(static_cast<unsigned char>(text[first])) != 0) {
        ++first;
    }
    while (last > first && std::isspace(static_cast<unsigned char>(text[last - 1])) != 0) {
        --last;
    }
    return std::string(text.substr(first, last - first));
}

struct SModel {
    bool refused = false;
    std::vector<std::pair<std::string, std::string>> items;  // name, address
};

// Which characters of text stand outside double quotes; a backslash inside them makes the next
// character part of the quoted text. quotedAtEnd tells whether a quote is still open at the end.
std::vector<bool> OutsideQuotes(std::string_view text, bool& quotedAtEnd) {
    std::vector<bool> outside(text.size(), false);
    bool quoted = false;
    bool escaped = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (!quoted) {
            quoted = c == '"';
            outside[i] = !quoted;
        } else if (escaped) {
            escaped = false;
        } else if (c == '\\') {
            escaped = true;
        } else if (c == '"') {
            quoted = false;
        }
    }
    quotedAtEnd = quoted;
    return outside;
}

// The first c outside quotes, or npos.
std::size_t FindOutside(std::string_view item, char c) {
    bool open = false;
    const std::vector<bool> outside = OutsideQuotes(item, open);
    for (std::size_t i = 0; i < item.size(); ++i) {
        if (outside[i] && item[i] == c) {
            return i;
        }
    }
    return std::string_view::npos;
}

SModel Model(std::string_view text) {
    SModel model;
    std::vector<std::string_view> items;
    std::size_t start = 0;
    bool open = false;
    const std::vector<bool> outside = OutsideQuotes(text, open);
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (outside[i] && (text[i] == ',' || text[i] == ';')) {
            items.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    if (!open) {
        items.push_back(text.substr(start));
    }
    for (const std::string_view item : items) {
        const std::size_t lt = FindOutside(item, '<');
        std::string name;
        std::string address = Trim(item);
        if (lt != std::string_view::npos) {
            const std::size_t gt = FindOutside(item, '>');
            if (gt == std::string_view::npos || gt < lt) {
                model.refused = true;
                model.items.clear();
                return model;
            }
            name = Trim(item.substr(0, lt));
            address = Trim(item.substr(lt + 1, gt - lt - 1));
        }
        if (!address.empty()) {
            model.items.emplace_back(name, address);
        }
    }
    return model;
}

}  // namespace

CORVELIN_FUZZ_TARGET(address_list) {
    SetLastError(0);
    const std::vector<CMailAddress> parsed = CAddressListParser::Parse(input);
    const SModel model = Model(input);
    FUZZ_CHECK(parsed.size() == model.items.size());
    for (std::size_t i = 0; i < parsed.size(); ++i) {
        FUZZ_CHECK(parsed[i].m_name == model.items[i].first);
        FUZZ_CHECK(parsed[i].m_address == model.items[i].second);
        FUZZ_CHECK(!parsed[i].m_address.empty() &&
                   input.find(parsed[i].m_address) != std::string_view::npos);
        FUZZ_CHECK(Trim(parsed[i].m_name) == parsed[i].m_name);
    }
    FUZZ_CHECK((GetLastError() == ERROR_INVALID_DATA) == model.refused);
}
