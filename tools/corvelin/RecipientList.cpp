/*
 * Splits an address list into bare addresses and groups them by domain. AddressesOf scans the text
 * once and hands each entry to AddEntry, which strips the display name; ByDomain then works on
 * such addresses, using DomainOf for the key.
 */
#include "tools/corvelin/RecipientList.h"

#include <algorithm>

namespace corvelin::cli {

namespace {

std::string Trimmed(const std::string& text) {
    const std::size_t start = text.find_first_not_of(" \t");
    if (start == std::string::npos) {
        return std::string();
    }
    return text.substr(start, text.find_last_not_of(" \t") - start + 1);
}

// For "Ann <a@b>" open is 4 and close is 8, so the 3 characters from 5 on remain: "a@b". Without a
// complete pair of brackets the whole entry is the address.
void AddEntry(std::vector<std::string>& addresses, const std::string& entry) {
    std::string address = Trimmed(entry);
    const std::size_t open = address.rfind('<');
    const std::size_t close = open == std::string::npos ? open : address.find('>', open);
    if (close != std::string::npos) {
        address = Trimmed(address.substr(open + 1, close - open - 1));
    }
    if (!address.empty()) {
        addresses.push_back(address);
    }
}

}  // namespace

std::vector<std::string> AddressesOf(const std::string& list) {
    std::vector<std::string> addresses;
    std::string entry;
    bool quoted = false;
    bool angled = false;
    // Separators count only outside quotes and angle brackets: "Doe, Ann" <a@b>; c@d is two
    // entries, not three.
    for (std::size_t i = 0; i < list.size(); ++i) {
        const char c = list[i];
        // An escaped character is copied with its backslash, so \" does not end the quoted part.
        if (quoted && c == '\\' && i + 1 < list.size()) {
            entry += c;
            entry += list[++i];
            continue;
        }
        if (c == '"' && !angled) {
            quoted = !quoted;
        } else if (!quoted && (c == '<' || c == '>')) {
            angled = c == '<';
        } else if (!quoted && !angled && (c == ',' || c == ';')) {
            AddEntry(addresses, entry);
            entry.clear();
            continue;
        }
        entry += c;
    }
    // The last entry has no separator after it. After a trailing separator it is empty, and
    // AddEntry drops it.
    AddEntry(addresses, entry);
    return addresses;
}

std::string DomainOf(const std::string& address) {
    // The last @ counts, as a quoted local part may contain one itself.
    const std::size_t at = address.rfind('@');
    if (at == std::string::npos) {
        return std::string();
    }
    std::string domain = address.substr(at + 1);
    std::transform(domain.begin(), domain.end(), domain.begin(), [](unsigned char c) {
        return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    });
    return domain;
}

// Groups keep the order in which their domains first appear: a@x, b@y, c@X gives x with a@x and
// c@X, then y with b@y. Addresses without an @ share the group of the empty domain.
CDomainGroups ByDomain(const std::vector<std::string>& addresses) {
    CDomainGroups groups;
    for (const std::string& address : addresses) {
        const std::string domain = DomainOf(address);
        auto group = std::find_if(groups.begin(), groups.end(),
                                  [&](const auto& known) { return known.first == domain; });
        if (group == groups.end()) {
            groups.emplace_back(domain, std::vector<std::string>());
            // emplace_back can invalidate iterators, so group is taken anew.
            group = groups.end() - 1;
        }
        group->second.push_back(address);
    }
    return groups;
}

}  // namespace corvelin::cli
