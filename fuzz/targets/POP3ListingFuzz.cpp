// The POP3 STAT line and the LIST and UIDL listings (RFC 1939 §5, §7) against small models
// written from the rules: the STAT numbers as the C library reads them, held within 0 and
// INT32_MAX (a count or a size is never negative); one
// entry per line that begins with a message number, the first line of a number counting, sizes
// held at 0xFFFFFFFF and ids cut at their bound. Numbers the listings do not hold find nothing.
#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>

#include "fuzz/FuzzTarget.h"
#include "pop3/POP3Listing.h"
#include "pop3/POP3ReplyParser.h"

namespace {

bool Blank(char c) {
    return c == ' ' || c == '\t';
}

bool Space(char c) {
    return Blank(c) || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// The number that starts at pos as strtoll reads it, clamped to 0 to INT32_MAX; pos moves past
// the digits, or past the white space and sign when there are none.
LONG StatNumber(std::string_view line, std::size_t& pos) {
    const std::string rest(line.substr(pos));
    char* end = nullptr;
    const long long value = std::strtoll(rest.c_str(), &end, 10);
    std::size_t used = static_cast<std::size_t>(end - rest.c_str());
    if (used == 0) {
        while (used < rest.size() && Space(rest[used])) {
            ++used;
        }
        if (used < rest.size() && (rest[used] == '+' || rest[used] == '-')) {
            ++used;
        }
    }
    pos += used;
    return static_cast<LONG>(value < 0 ? 0 : value > INT32_MAX ? INT32_MAX : value);
}

void CheckStat(std::string_view line) {
    const CPOP3ReplyParser::SStat stat = CPOP3ReplyParser::ParseStat(line);
    std::size_t pos = 0;
    while (pos < line.size() && !Blank(line[pos])) {
        ++pos;
    }
    FUZZ_CHECK(stat.hasCount == (pos < line.size()));
    if (!stat.hasCount) {
        FUZZ_CHECK(!stat.hasSize && stat.count == 0);
        return;
    }
    ++pos;
    FUZZ_CHECK(stat.count == StatNumber(line, pos));
    while (pos < line.size() && !Blank(line[pos])) {
        ++pos;
    }
    FUZZ_CHECK(stat.hasSize == (pos < line.size()));
    if (stat.hasSize) {
        ++pos;
        FUZZ_CHECK(stat.size == StatNumber(line, pos));
    } else {
        FUZZ_CHECK(stat.size == 0);
    }
}

struct SLine {
    std::string first;
    std::string second;
};

// The first two words of a line: after blanks, up to any white space.
SLine Words(std::string_view line) {
    SLine words;
    std::size_t pos = 0;
    for (std::string* word : {&words.first, &words.second}) {
        while (pos < line.size() && Blank(line[pos])) {
            ++pos;
        }
        while (pos < line.size() && !Space(line[pos])) {
            word->push_back(line[pos++]);
        }
    }
    return words;
}

bool MessageNumber(const std::string& word, LONG& number) {
    if (word.empty() || word.size() > 10 ||
        word.find_first_not_of("0123456789") != std::string::npos) {
        return false;
    }
    const unsigned long long value = std::stoull(word);
    if (value < 1 || value > INT32_MAX) {
        return false;
    }
    number = static_cast<LONG>(value);
    return true;
}

DWORD Size(const std::string& word) {
    std::string digits = word.substr(0, word.find_first_not_of("0123456789"));
    digits.erase(0, std::min(digits.find_first_not_of('0'), digits.size()));
    if (digits.empty()) {
        return 0;
    }
    if (digits.size() > 10) {
        return UINT32_MAX;
    }
    return static_cast<DWORD>(std::min<unsigned long long>(std::stoull(digits), UINT32_MAX));
}

template <typename Listing, typename Value>
void CheckListing(const Listing& listing, const std::map<LONG, Value>& model) {
    FUZZ_CHECK(listing.Size() == model.size());
    for (const auto& [number, value] : model) {
        const auto* found = listing.Find(number);
        FUZZ_CHECK(found != nullptr && *found == value);
        FUZZ_CHECK(number == INT32_MAX || model.count(number + 1) == 1 ||
                   listing.Find(number + 1) == nullptr);
    }
    FUZZ_CHECK(model.count(0) == 1 || listing.Find(0) == nullptr);
}

void CheckListings(std::string_view body) {
    std::map<LONG, DWORD> sizes;
    std::map<LONG, std::string> uids;
    std::size_t start = 0;
    while (start < body.size()) {
        const std::size_t lineFeed = std::min(body.find('\n', start), body.size());
        const SLine words = Words(body.substr(start, lineFeed - start));
        start = lineFeed + 1;
        LONG number = 0;
        if (MessageNumber(words.first, number)) {
            sizes.emplace(number, Size(words.second));
            uids.emplace(number, words.second.substr(0, CPOP3ReplyParser::MAX_UID_LENGTH));
        }
    }
    CPOP3Listing<DWORD> sizeListing;
    CPOP3ReplyParser::ParseSizes(body, sizeListing);
    CheckListing(sizeListing, sizes);
    CPOP3UidListing uidListing;
    CPOP3ReplyParser::ParseUids(body, uidListing);
    CheckListing(uidListing, uids);
}

}  // namespace

// Input: the STAT line is the input up to its first line feed; the whole input is also read as
// the body of a LIST and of a UIDL reply.
CORVELIN_FUZZ_TARGET(pop3_listing) {
    CheckStat(input.substr(0, std::min(input.find('\n'), input.size())));
    CheckListings(input);
}
