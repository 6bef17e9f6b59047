/*
 * Splits the --server text into host and port: brackets are tried first, then a single colon, and
 * anything else stays whole as the host with the default port. Malformed text throws a UsageError
 * that quotes the full option value.
 */
#include "tools/corvelin/ServerAddress.h"

#include <charconv>

#include "tools/corvelin/Failure.h"

namespace corvelin::cli {

namespace {

// The digits must fill the whole text: "25x" stops at the x and is refused, as is a number too big
// for LONG. "70000" parses but fails the range check.
LONG ParsePort(std::string_view text, std::string_view whole) {
    LONG port = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), port);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || port < 1 ||
        port > 65535) {
        throw UsageError("--server " + std::string(whole) +
                         ": the port must be a number from 1 to 65535");
    }
    return port;
}

}  // namespace

SServerAddress ParseServerAddress(std::string_view text, LONG defaultPort) {
    SServerAddress address{std::string(text), defaultPort};
    std::string_view rest;
    if (!text.empty() && text.front() == '[') {
        const std::size_t close = text.find(']');
        if (close == std::string_view::npos ||
            (close + 1 < text.size() && text[close + 1] != ':')) {
            throw UsageError("--server " + std::string(text) + ": expected [ADDRESS]:PORT");
        }
        address.host = std::string(text.substr(1, close - 1));
        rest = close + 1 < text.size() ? text.substr(close + 1) : std::string_view();
    } else if (const std::size_t colon = text.find(':');
               colon != std::string_view::npos && text.find(':', colon + 1) == text.npos) {
        // One colon separates the port; more than one is a bare IPv6 address.
        address.host = std::string(text.substr(0, colon));
        rest = text.substr(colon);
    }
    // rest still starts with its colon, so "host:" gives ":" and fails as an empty port instead of
    // taking the default. For "[::1]:25", close is 4, the host "::1" and rest ":25".
    if (!rest.empty()) {
        address.port = ParsePort(rest.substr(1), text);
    }
    if (address.host.empty()) {
        throw UsageError("--server " + std::string(text) + ": the host is missing");
    }
    return address;
}

}  // namespace corvelin::cli
