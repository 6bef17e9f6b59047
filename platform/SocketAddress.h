// The addresses a host text stands for, in the order a connect tries them: IPv4 and IPv6
// literals as they are, names through the system's resolver (getaddrinfo), or through a
// resolver that a test puts in its place.
#pragma once

#include <sys/socket.h>

#include <cstdint>
#include <string>
#include <vector>

namespace corvelin {

// One socket address (IPv4 or IPv6) with its length, ready for bind or connect.
struct SSocketAddress {
    sockaddr_storage storage{};
    socklen_t length = 0;

    int Family() const { return storage.ss_family; }
    const sockaddr* Raw() const { return reinterpret_cast<const sockaddr*>(&storage); }
    // The numeric text of the address ("127.0.0.1", "::1"), without the port.
    std::string Text() const;
};

// Stands in for the system's resolver in tests: the addresses of a name, in the order a
// connect is to try them (ports are set by the caller); false when the name has none.
using HostResolver = bool (*)(const char* name, std::vector<SSocketAddress>& addresses);

// Replaces the name resolver for the whole process (null: the system's again) and returns
// the one it replaces. Literals never reach it.
HostResolver SetHostResolver(HostResolver resolver);

// The addresses of host, each with port (only its low 16 bits count). A text that parses as a
// dotted IPv4 address by inet_addr rules ("127.1" and hexadecimal parts count,
// "255.255.255.255" does not) gives that address; an IPv6 literal, bare ("::1") or in brackets
// ("[::1]"), gives that one; anything else is looked up as a name, IPv6 and IPv4 answers alike,
// in the resolver's order. False with last error 10022 (WSAEINVAL) when there is no address.
bool ResolveHostAddresses(const char* host, int port, std::vector<SSocketAddress>& addresses);

// An IPv4 address in network byte order, as a socket address.
SSocketAddress IPv4Address(std::uint32_t address, int port);

}  // namespace corvelin
