#include "pop3/POP3ReplyParser.h"

#include <cstdint>
#include <utility>
#include <vector>

#include "encoding/AsciiCase.h"
#include "encoding/AsciiCharacters.h"
#include "encoding/DecimalNumber.h"

namespace {

using corvelin::IsCSpace;
using corvelin::IsSpaceOrTab;

// A decimal number at pos after leading white space and an optional sign, held within 0 to
// INT32_MAX: a count or a size is never negative (RFC 1939 §5 writes them as plain digits), so
// a minus sign reads as 0. pos moves past the digits; without digits the result is 0 and pos
// moves past the white space, so that a word standing there is skipped as a whole.
LONG ReadCountNumber(std::string_view text, std::size_t& pos) {
    std::int64_t value = 0;
    if (corvelin::ReadSignedDecimal(text, pos, 0, INT32_MAX, value)) {
        return static_cast<LONG>(value);
    }
    while (pos < text.size() && IsCSpace(text[pos])) {
        ++pos;
    }
    return 0;
}

std::size_t FindBlank(std::string_view text, std::size_t from) {
    while (from < text.size() && !IsSpaceOrTab(text[from])) {
        ++from;
    }
    return from;
}

// The next word of a listing line at pos, after blanks; pos moves past it.
std::string_view NextWord(std::string_view line, std::size_t& pos) {
    while (pos < line.size() && IsSpaceOrTab(line[pos])) {
        ++pos;
    }
    const std::size_t start = pos;
    while (pos < line.size() && !IsCSpace(line[pos])) {
        ++pos;
    }
    return line.substr(start, pos - start);
}

// A message number: 1 to 2^31-1 in plain decimal digits.
bool ReadMessageNumber(std::string_view word, LONG& number) {
    // Ten digits at most: a longer word, leading zeros or not, names no message.
    std::uint64_t value = 0;
    if (word.size() > 10 || !corvelin::ParseDigits(word, value) || value < 1 || value > INT32_MAX) {
        return false;
    }
    number = static_cast<LONG>(value);
    return true;
}

// The digits that begin word, held at 0xFFFFFFFF; 0 when it begins with none.
DWORD ReadSize(std::string_view word) {
    std::size_t pos = 0;
    std::uint64_t value = 0;
    corvelin::ReadDigits(word, pos, value, UINT32_MAX);
    return static_cast<DWORD>(value);
}

// Calls take(number, rest-of-line position, line) for every line of body that begins with a
// message number.
template <typename Take>
void ForEachListingLine(std::string_view body, Take take) {
    std::size_t start = 0;
    while (start < body.size()) {
        std::size_t end = body.find('\n', start);
        // The last line may lack its LF, as the multi-line framer takes the final CR LF off the
        // data.
        if (end == std::string_view::npos) {
            end = body.size();
        }
        const std::string_view line = body.substr(start, end - start);
        start = end + 1;
        std::size_t pos = 0;
        LONG number = 0;
        if (ReadMessageNumber(NextWord(line, pos), number)) {
            take(number, NextWord(line, pos));
        }
    }
}

}  // namespace

bool CPOP3ReplyParser::IsPositive(std::string_view reply) {
    return corvelin::StartsWithIgnoringCase(reply, "+OK");
}

std::size_t CPOP3ReplyParser::StatusLineLength(std::string_view reply) {
    const std::size_t end = reply.find("\r\n");
    return end == std::string_view::npos ? 0 : end + 2;
}

CPOP3ReplyParser::SStat CPOP3ReplyParser::ParseStat(std::string_view line) {
    SStat stat;
    std::size_t pos = FindBlank(line, 0);
    if (pos == line.size()) {
        return stat;
    }
    ++pos;
    stat.hasCount = true;
    stat.count = ReadCountNumber(line, pos);
    pos = FindBlank(line, pos);
    if (pos == line.size()) {
        return stat;
    }
    ++pos;
    stat.hasSize = true;
    stat.size = ReadCountNumber(line, pos);
    return stat;
}

void CPOP3ReplyParser::CollectSizes(std::string_view lines,
                                    std::vector<std::pair<LONG, DWORD>>& entries) {
    ForEachListingLine(lines, [&](LONG number, std::string_view word) {
        entries.emplace_back(number, ReadSize(word));
    });
}

void CPOP3ReplyParser::CollectUids(std::string_view lines, CPOP3UidListing& uids) {
    ForEachListingLine(lines, [&](LONG number, std::string_view word) {
        uids.Add(number, word.substr(0, MAX_UID_LENGTH));
    });
}

void CPOP3ReplyParser::ParseSizes(std::string_view body, CPOP3Listing<DWORD>& sizes) {
    std::vector<std::pair<LONG, DWORD>> entries;
    CollectSizes(body, entries);
    sizes.Assign(std::move(entries));
}

void CPOP3ReplyParser::ParseUids(std::string_view body, CPOP3UidListing& uids) {
    CPOP3UidListing fresh;
    CollectUids(body, fresh);
    fresh.Finish();
    uids = std::move(fresh);
}

bool CPOP3ReplyParser::Announces(std::string_view capabilities, std::string_view name) {
    std::size_t start = 0;
    while (start < capabilities.size()) {
        std::size_t end = capabilities.find('\n', start);
        if (end == std::string_view::npos) {
            end = capabilities.size();
        }
        std::string_view line = capabilities.substr(start, end - start);
        start = end + 1;
        std::size_t pos = 0;
        while (pos < line.size() && !IsCSpace(line[pos])) {
            ++pos;
        }
        if (corvelin::EqualsIgnoringCase(line.substr(0, pos), name)) {
            return true;
        }
    }
    return false;
}
