/*
 * Pairs each file in maildir/new with the JSON file of the same name under envelopes, in the byte
 * order of the names.
 */
#include "tests/support/Maildir.h"

#include <algorithm>
#include <filesystem>

#include "tests/support/TestText.h"

namespace corvelin::test {

std::vector<CMaildir::Delivery> CMaildir::Read(const std::string& directory) {
    std::vector<std::string> names;
    std::error_code ignored;
    // A directory that cannot be opened sets ignored and yields no entries, so the caller gets an
    // empty list, not an exception.
    for (const auto& entry :
         std::filesystem::directory_iterator(directory + "/maildir/new", ignored)) {
        names.push_back(entry.path().filename().string());
    }
    // Directory iteration has no defined order.
    std::sort(names.begin(), names.end());
    std::vector<Delivery> deliveries;
    for (const std::string& name : names) {
        deliveries.push_back({ReadFile(directory + "/maildir/new/" + name),
                              ReadFile(directory + "/envelopes/" + name + ".json")});
    }
    return deliveries;
}

std::string CMaildir::AsDelivered(const std::string& raw) {
    return raw + "\r\n";
}

}  // namespace corvelin::test
