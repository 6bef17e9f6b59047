#include "smtp/MXLookup.h"

#include <arpa/inet.h>
#include <arpa/nameser.h>
#include <netinet/in.h>

#include <cstdint>
#include <vector>

#include "platform/DnsResolver.h"

namespace {

// The lowest preference wins (RFC 5321 section 5.1); the strict comparison keeps the first of
// equal ones. Name servers may rotate their answers, so the first record is no choice at all, and
// an answer may hold CNAME records of the chain before the MX records.
std::optional<std::string> ChooseExchanger(const std::vector<corvelin::CDnsRecord>& answers) {
    const corvelin::CDnsRecord* chosen = nullptr;
    for (const corvelin::CDnsRecord& record : answers) {
        if (record.m_type == ns_t_mx &&
            (chosen == nullptr || record.m_preference < chosen->m_preference)) {
            chosen = &record;
        }
    }
    // A null MX has the root as its exchange: the domain accepts no mail (RFC 7505 section 3).
    if (chosen == nullptr || chosen->m_host.empty()) {
        return std::nullopt;
    }
    return chosen->m_host;
}

std::optional<std::string> AskForExchanger(const std::string& domain) {
    std::vector<corvelin::CDnsRecord> answers;
    if (!corvelin::CDnsResolver().QueryMX(domain, answers)) {
        return std::nullopt;
    }
    return ChooseExchanger(answers);
}

}  // namespace

bool CMXLookup::LookupMX(const std::string& text, std::string& result) {
    result.clear();
    std::size_t at = text.find('@');
    std::string domain = at == std::string::npos ? text : text.substr(at + 1);
    if (domain.empty()) {
        return false;
    }
    auto entry = m_cache.find(domain);
    if (entry == m_cache.end()) {
        entry = m_cache.emplace(domain, AskForExchanger(domain)).first;
    }
    if (!entry->second.has_value()) {
        return false;
    }
    result = *entry->second;
    return true;
}

bool CMXLookup::LookupMXIP(const std::string& text, std::string& result) {
    if (!LookupMX(text, result)) {
        return false;
    }
    std::uint32_t address = 0;
    char dotted[INET_ADDRSTRLEN] = "";
    if (corvelin::CDnsResolver().ResolveHostIPv4(result, address) &&
        inet_ntop(AF_INET, &address, dotted, sizeof dotted) != nullptr) {
        result = dotted;
    }
    return true;
}
