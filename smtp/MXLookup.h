// The mail-exchanger lookup of one SMTP object: the domain of an address, the exchanger DNS
// names for it, and a cache of every answer, good or bad, that lives as long as the object.
//
// Questions go to the name server that CORVELIN_DNS_SERVER names, or to the system's
// configuration without it (platform/DnsResolver.h); the setting is read at every question.
// Calls block while DNS answers, for as long as the resolver's own time-out allows.
#pragma once

#include <map>
#include <optional>
#include <string>

class CMXLookup {
public:
    // The exchanger of the domain of text: the part after its first at sign, or the whole text
    // when it has none. True with result holding the exchanger's host name when one is known;
    // false with result empty when the domain is empty (then nothing is asked or cached) or DNS
    // names no exchanger for it. The exchanger is the MX record with the lowest preference
    // (RFC 5321 section 5.1), the first of them in the answer on a tie; records of other types
    // do not count, and a null MX (RFC 7505) names none. Each domain is asked about once:
    // later calls answer from the cache, a failure as well as a host name. Domains are compared
    // byte for byte, so differently capitalised spellings are asked about separately.
    bool LookupMX(const std::string& text, std::string& result);

    // As LookupMX; when that finds an exchanger, result becomes its first IPv4 address in dotted
    // form, or stays its host name when the name has no address. Addresses are not cached: each
    // call looks the host name up again.
    bool LookupMXIP(const std::string& text, std::string& result);

private:
    // No host name: the lookup of that domain found no exchanger.
    std::map<std::string, std::optional<std::string>> m_cache;
};
