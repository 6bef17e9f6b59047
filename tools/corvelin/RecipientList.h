// The addresses of a recipient list as the command line and the Message object write them
// ("a@x.test; Bob <b@y.test>, \"Lee, Kim\" <k@z.test>"), and their domains.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace corvelin::cli {

// Each entry's address: the text in its angle brackets when it has them, else the entry, blanks
// trimmed. Entries are separated by "," or ";" outside quotes and angle brackets; empty ones
// are skipped.
std::vector<std::string> AddressesOf(const std::string& list);

// The domain of an address, after its last "@", lower case; "" without one.
std::string DomainOf(const std::string& address);

// The addresses by domain, the domains in the order they first appear.
using CDomainGroups = std::vector<std::pair<std::string, std::vector<std::string>>>;
CDomainGroups ByDomain(const std::vector<std::string>& addresses);

}  // namespace corvelin::cli
