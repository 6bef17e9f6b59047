// DNS questions for the mail-exchanger lookup, asked through glibc's resolver with resolver
// state of their own for every call, so that threads never share one.
//
// The name server is the one the setting CORVELIN_DNS_SERVER names ("host" or "host:port", port
// 53 by default; host a dotted IPv4 address or a name the system resolves) when it is set and
// not empty; otherwise the system's resolver configuration serves. A setting that names no
// usable IPv4 server makes every question fail: nothing is sent to a server nobody chose. How
// long a question may wait is the resolver's own affair: its time-out and number of attempts
// (resolv.conf options, RES_OPTIONS) bound every call.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/DnsRecord.h"

namespace corvelin {

class CDnsResolver {
public:
    // Reads CORVELIN_DNS_SERVER now.
    CDnsResolver();
    // Uses server, a text of the setting's form; empty means the system's configuration.
    explicit CDnsResolver(std::string_view server);

    // Asks for the MX records of domain (no search list is applied). True when the server
    // answered with records: answers then holds every record of the answer section in the order
    // of the message, CNAME records and any other type included. False with answers empty when
    // no answer came in time, the answer carried an error code or no records, or the message does
    // not parse (an MX record whose data is cut short counts as not parsing).
    bool QueryMX(const std::string& domain, std::vector<CDnsRecord>& answers) const;

    // The IPv4 address of host in network byte order. A text that is a dotted address (the forms
    // inet_aton reads) is taken as it stands, without a question. Otherwise, with a server set,
    // the first A record of that server's answer (records of other types skipped); without one,
    // the first address of the system resolver's answer (gethostbyname_r, hosts file included).
    // False when the name has no IPv4 address.
    bool ResolveHostIPv4(const std::string& host, std::uint32_t& address) const;

    // The server setting this resolver uses; empty for the system's configuration.
    const std::string& Server() const { return m_server; }

private:
    bool Query(const std::string& name, int type, std::vector<unsigned char>& message) const;

    std::string m_server;
};

}  // namespace corvelin
