/*
 * Turns a host text into socket addresses by trying one reading after another: a dotted IPv4
 * address, an IPv6 literal, then a name lookup. The lookup helpers append to the caller's vector
 * and leave ports alone; ResolveHostAddresses clears that vector first and stamps the port on the
 * results last. The only shared state is the replaceable resolver pointer, which is atomic so that
 * it can be swapped while other threads resolve.
 */
#include "platform/SocketAddress.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>

#include <atomic>
#include <cstring>

#include "platform/LastError.h"

namespace corvelin {

namespace {

std::atomic<HostResolver> g_resolver{nullptr};

std::uint16_t NetworkPort(int port) {
    // Going through unsigned gives negative ports a defined result too: 65616 (0x10050) becomes 80
    // and -1 becomes 65535.
    return htons(static_cast<std::uint16_t>(static_cast<unsigned>(port) & 0xFFFFu));
}

// The family must be set before this call, since it selects the structure written; any family but
// AF_INET6 is handled as IPv4.
void SetPort(SSocketAddress& address, int port) {
    if (address.Family() == AF_INET6) {
        reinterpret_cast<sockaddr_in6*>(&address.storage)->sin6_port = NetworkPort(port);
    } else {
        reinterpret_cast<sockaddr_in*>(&address.storage)->sin_port = NetworkPort(port);
    }
}

// Every stream address getaddrinfo gives for text under hints, in its order.
bool LookUp(const char* text, const addrinfo& hints, std::vector<SSocketAddress>& addresses) {
    addrinfo* found = nullptr;
    if (getaddrinfo(text, nullptr, &hints, &found) != 0) {
        return false;
    }
    for (const addrinfo* entry = found; entry != nullptr; entry = entry->ai_next) {
        // The length check keeps the copy below within the fixed storage. Entries of other
        // families are skipped, so a lookup that succeeds can still yield nothing and return
        // false.
        if ((entry->ai_family == AF_INET || entry->ai_family == AF_INET6) &&
            entry->ai_addrlen <= sizeof(sockaddr_storage)) {
            SSocketAddress address;
            std::memcpy(&address.storage, entry->ai_addr, entry->ai_addrlen);
            address.length = entry->ai_addrlen;
            addresses.push_back(address);
        }
    }
    freeaddrinfo(found);
    return !addresses.empty();
}

// An IPv6 literal, bare or in brackets (RFC 3986 §3.2.2), a zone index ("fe80::1%lo")
// included.
bool ParseIPv6(const std::string& text, std::vector<SSocketAddress>& addresses) {
    std::string bare = text;
    if (bare.size() >= 2 && bare.front() == '[' && bare.back() == ']') {
        bare = bare.substr(1, bare.size() - 2);
    }
    // Without a colon the text cannot be an IPv6 literal; the caller then looks up the original
    // text, brackets included.
    if (bare.find(':') == std::string::npos) {
        return false;
    }
    addrinfo hints{};
    hints.ai_family = AF_INET6;
    hints.ai_socktype = SOCK_STREAM;
    // Restricts getaddrinfo to parsing, so a malformed literal fails here without a network query.
    hints.ai_flags = AI_NUMERICHOST;
    return LookUp(bare.c_str(), hints, addresses);
}

bool ResolveName(const char* text, std::vector<SSocketAddress>& addresses) {
    // One load serves both the test and the call, so a concurrent SetHostResolver cannot make the
    // pointer null in between.
    if (HostResolver resolver = g_resolver.load()) {
        return resolver(text, addresses) && !addresses.empty();
    }
    // No AI_ADDRCONFIG: it would hide ::1 on a host whose only IPv6 address is the loopback.
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    return LookUp(text, hints, addresses);
}

}  // namespace

// Only the address bytes are formatted, so a zone index is lost: "fe80::1%lo" gives "fe80::1". A
// family that inet_ntop does not know, as in a default-constructed address, gives "".
std::string SSocketAddress::Text() const {
    char text[INET6_ADDRSTRLEN] = {};
    const void* raw =
        Family() == AF_INET6
            ? static_cast<const void*>(&reinterpret_cast<const sockaddr_in6*>(&storage)->sin6_addr)
            : static_cast<const void*>(&reinterpret_cast<const sockaddr_in*>(&storage)->sin_addr);
    return inet_ntop(Family(), raw, text, sizeof text) != nullptr ? std::string(text)
                                                                  : std::string();
}

HostResolver SetHostResolver(HostResolver resolver) {
    return g_resolver.exchange(resolver);
}

SSocketAddress IPv4Address(std::uint32_t address, int port) {
    SSocketAddress result;
    auto* ipv4 = reinterpret_cast<sockaddr_in*>(&result.storage);
    ipv4->sin_family = AF_INET;
    ipv4->sin_addr.s_addr = address;
    result.length = sizeof(sockaddr_in);
    SetPort(result, port);
    return result;
}

bool ResolveHostAddresses(const char* host, int port, std::vector<SSocketAddress>& addresses) {
    const std::string text = host != nullptr ? host : "";
    addresses.clear();
    // inet_addr reports failure as INADDR_NONE, which is also the limited-broadcast address:
    // that one therefore goes on to the name lookup, as it always has with this parser.
    const in_addr_t dotted = inet_addr(text.c_str());
    if (dotted != INADDR_NONE) {
        addresses.push_back(IPv4Address(dotted, port));
        return true;
    }
    if (!ParseIPv6(text, addresses) && !ResolveName(text.c_str(), addresses)) {
        // A replacement resolver may have added entries before it returned false; a failed call
        // hands out none.
        addresses.clear();
        WSASetLastError(WSAEINVAL);
        return false;
    }
    for (SSocketAddress& address : addresses) {
        SetPort(address, port);
    }
    return true;
}

}  // namespace corvelin
