#include "platform/DnsResolver.h"

#include <arpa/inet.h>
#include <arpa/nameser.h>
#include <netdb.h>
#include <netinet/in.h>
#include <resolv.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>

namespace corvelin {

namespace {

constexpr const char* SERVER_SETTING = "CORVELIN_DNS_SERVER";
constexpr unsigned DEFAULT_DNS_PORT = 53;
// A host entry with more aliases and addresses than this is not worth the memory.
constexpr std::size_t MAX_HOST_BUFFER = 64 * 1024;

// Resolver state for one call. res_ninit fills it from the system's configuration (name
// servers, time-out, attempts, RES_OPTIONS); res_nclose releases the sockets and server
// addresses it holds on every path.
class CResolverState {
public:
    CResolverState() { m_ready = res_ninit(&m_state) == 0; }
    ~CResolverState() {
        if (m_ready) {
            res_nclose(&m_state);
        }
    }
    CResolverState(const CResolverState&) = delete;
    CResolverState& operator=(const CResolverState&) = delete;

    bool Ready() const { return m_ready; }
    res_state Get() { return &m_state; }

private:
    struct __res_state m_state {};
    bool m_ready = false;
};

// The first IPv4 address getaddrinfo gives for host under the given flags.
bool FirstIPv4(const char* host, int flags, in_addr& address) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = flags;
    addrinfo* found = nullptr;
    if (getaddrinfo(host, nullptr, &hints, &found) != 0 || found == nullptr) {
        return false;
    }
    address = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr;
    freeaddrinfo(found);
    return true;
}

// The server a setting names: "host" or "host:port". More than one colon would be an IPv6
// address, which the resolver state's server list cannot hold.
bool ParseServer(std::string_view setting, sockaddr_in& server) {
    std::string_view host = setting;
    unsigned port = DEFAULT_DNS_PORT;
    std::size_t colon = setting.find(':');
    if (colon != std::string_view::npos) {
        if (setting.find(':', colon + 1) != std::string_view::npos) {
            return false;
        }
        host = setting.substr(0, colon);
        std::string_view digits = setting.substr(colon + 1);
        const char* end = digits.data() + digits.size();
        auto [stop, error] = std::from_chars(digits.data(), end, port);
        if (error != std::errc() || stop != end || port == 0 || port > 65535) {
            return false;
        }
    }
    server = sockaddr_in{};
    server.sin_family = AF_INET;
    server.sin_port = htons(static_cast<std::uint16_t>(port));
    return !host.empty() && FirstIPv4(std::string(host).c_str(), 0, server.sin_addr);
}

// A domain name in record data. It may point back into the message (RFC 1035 section 4.1.4),
// but must end within the record's own data.
bool ReadName(const ns_msg& message, const unsigned char* data, std::size_t length,
              std::string& name) {
    char text[NS_MAXDNAME];
    int used = dn_expand(ns_msg_base(message), ns_msg_end(message), data, text, sizeof text);
    if (used < 0 || static_cast<std::size_t>(used) > length) {
        return false;
    }
    name = text;
    return true;
}

// The parts of one answer record that the lookup reads; false when an MX or CNAME record's data
// does not hold what its type promises.
bool ReadRecord(const ns_msg& message, const ns_rr& rr, CDnsRecord& record) {
    record.m_type = static_cast<std::uint16_t>(ns_rr_type(rr));
    const unsigned char* data = ns_rr_rdata(rr);
    std::size_t length = ns_rr_rdlen(rr);
    switch (ns_rr_type(rr)) {
        case ns_t_mx:  // a 16-bit preference, then the exchange (RFC 1035 section 3.3.9)
            if (length < 3) {
                return false;
            }
            record.m_preference = static_cast<std::uint16_t>(ns_get16(data));
            return ReadName(message, data + 2, length - 2, record.m_host);
        case ns_t_cname:
            return ReadName(message, data, length, record.m_host);
        default:
            return true;
    }
}

// Calls visit(message, rr) for each record of the answer section in order, until it returns
// false. False when the message does not parse or a visit refused its record.
template <typename Visit>
bool VisitAnswers(const std::vector<unsigned char>& bytes, Visit visit) {
    ns_msg message{};
    if (ns_initparse(bytes.data(), static_cast<int>(bytes.size()), &message) != 0) {
        return false;
    }
    int count = ns_msg_count(message, ns_s_an);
    for (int index = 0; index < count; ++index) {
        ns_rr rr{};
        if (ns_parserr(&message, ns_s_an, index, &rr) != 0 || !visit(message, rr)) {
            return false;
        }
    }
    return true;
}

// The address of the first A record of an answer; the records of a CNAME chain may come before
// it (RFC 1034 section 3.6.2).
bool FirstAddressRecord(const std::vector<unsigned char>& bytes, std::uint32_t& address) {
    bool found = false;
    VisitAnswers(bytes, [&](const ns_msg&, const ns_rr& rr) {
        if (ns_rr_type(rr) == ns_t_a && ns_rr_rdlen(rr) == sizeof address) {
            std::memcpy(&address, ns_rr_rdata(rr), sizeof address);
            found = true;
        }
        return !found;
    });
    return found;
}

// The first address of the system resolver's answer for host. gethostbyname_r keeps the order of
// the answer, which getaddrinfo would sort anew (RFC 6724).
bool SystemHostAddress(const std::string& host, std::uint32_t& address) {
    std::vector<char> buffer(1024);
    for (; buffer.size() <= MAX_HOST_BUFFER; buffer.resize(buffer.size() * 2)) {
        hostent entry{};
        hostent* result = nullptr;
        int error = 0;
        int status =
            gethostbyname_r(host.c_str(), &entry, buffer.data(), buffer.size(), &result, &error);
        if (status == ERANGE) {
            continue;
        }
        if (status != 0 || result == nullptr || result->h_addrtype != AF_INET ||
            result->h_length != sizeof address || result->h_addr_list[0] == nullptr) {
            return false;
        }
        std::memcpy(&address, result->h_addr_list[0], sizeof address);
        return true;
    }
    return false;
}

}  // namespace

CDnsResolver::CDnsResolver() {
    const char* setting = std::getenv(SERVER_SETTING);
    m_server = setting != nullptr ? setting : "";
}

CDnsResolver::CDnsResolver(std::string_view server) : m_server(server) {}

bool CDnsResolver::Query(const std::string& name, int type,
                         std::vector<unsigned char>& message) const {
    CResolverState state;
    if (!state.Ready()) {
        return false;
    }
    if (!m_server.empty()) {
        sockaddr_in server{};
        if (!ParseServer(m_server, server)) {
            return false;
        }
        state.Get()->nscount = 1;
        state.Get()->nsaddr_list[0] = server;
    }
    // The largest message DNS can carry, so that an answer that came over TCP fits whole.
    message.assign(NS_MAXMSG, 0);
    int length = res_nquery(state.Get(), name.c_str(), ns_c_in, type, message.data(),
                            static_cast<int>(message.size()));
    if (length <= 0) {
        message.clear();
        return false;
    }
    message.resize(std::min(message.size(), static_cast<std::size_t>(length)));
    return true;
}

bool CDnsResolver::QueryMX(const std::string& domain, std::vector<CDnsRecord>& answers) const {
    answers.clear();
    std::vector<unsigned char> message;
    if (!Query(domain, ns_t_mx, message)) {
        return false;
    }
    bool parsed = VisitAnswers(message, [&answers](const ns_msg& parsedMessage, const ns_rr& rr) {
        CDnsRecord record;
        if (!ReadRecord(parsedMessage, rr, record)) {
            return false;
        }
        answers.push_back(std::move(record));
        return true;
    });
    if (!parsed || answers.empty()) {
        answers.clear();
        return false;
    }
    return true;
}

bool CDnsResolver::ResolveHostIPv4(const std::string& host, std::uint32_t& address) const {
    in_addr found{};
    if (FirstIPv4(host.c_str(), AI_NUMERICHOST, found)) {
        address = found.s_addr;
        return true;
    }
    if (m_server.empty()) {
        return SystemHostAddress(host, address);
    }
    std::vector<unsigned char> message;
    return Query(host, ns_t_a, message) && FirstAddressRecord(message, address);
}

}  // namespace corvelin
