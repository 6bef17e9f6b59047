// One record of a DNS answer section, as far as the mail-exchanger lookup reads it.
#pragma once

#include <cstdint>
#include <string>

namespace corvelin {

struct CDnsRecord {
    // The record's type (RFC 1035 section 3.2.2): 15 for MX, 5 for CNAME, 1 for A, ...
    std::uint16_t m_type = 0;
    // MX records only: the preference value; lower values are preferred (RFC 5321 section 5.1).
    std::uint16_t m_preference = 0;
    // MX records: the exchange; CNAME records: the canonical name; empty for any other type.
    // Names are in presentation form without the final dot; the root name is empty.
    std::string m_host;
};

}  // namespace corvelin
