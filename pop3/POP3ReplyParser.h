// The judgement of POP3 replies (RFC 1939 §3), apart from any I/O: status lines, the STAT line,
// the data of multi-line replies and the two listings. Every function reads only the text it is
// given, whatever the server put there.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/Types.h"
#include "pop3/POP3Listing.h"
#include "pop3/POP3UidListing.h"

class CPOP3ReplyParser {
public:
    // The longest unique id kept; RFC 1939 §7 allows 70 characters, a longer id is cut here.
    static constexpr std::size_t MAX_UID_LENGTH = 1023;

    // True when the reply begins with "+OK", compared without regard to case.
    static bool IsPositive(std::string_view reply);
    // The length of the status line at the start of reply, its CR LF included; 0 while no CR LF
    // has arrived.
    static std::size_t StatusLineLength(std::string_view reply);

    struct SStat {
        bool hasCount = false;
        LONG count = 0;
        bool hasSize = false;
        LONG size = 0;
    };
    // The STAT line "+OK count size" (without its CR LF): the count is the number after the
    // first space or TAB, the size the number after the next space or TAB that follows the
    // count. A number starts after leading white space with an optional sign; no digits read as
    // 0, and neither is ever negative: a negative number reads as 0, one beyond a LONG as
    // INT32_MAX. Each has* flag tells whether its blank was there.
    static SStat ParseStat(std::string_view line);

    // One size per listing line "number size" of body (the data of a multi-line reply): the
    // decimal number after the message number, whatever follows it on the line (0 when none is
    // there, held at 0xFFFFFFFF when larger). Lines whose first word is no message number (1 to
    // 2^31-1, decimal) are left out.
    static void ParseSizes(std::string_view body, CPOP3Listing<DWORD>& sizes);
    // One id per listing line "number id" of body: the word after the message number, cut at
    // MAX_UID_LENGTH, empty when the line has none. Lines as for ParseSizes.
    static void ParseUids(std::string_view body, CPOP3UidListing& uids);
    // The entries ParseSizes and ParseUids make of complete listing lines, added to what is
    // there, so that a listing can be read piece by piece as it arrives (each piece ending with
    // a line feed, or the listing's last line). The id listing then wants its Finish.
    static void CollectSizes(std::string_view lines, std::vector<std::pair<LONG, DWORD>>& entries);
    static void CollectUids(std::string_view lines, CPOP3UidListing& uids);

    // Whether the data of a CAPA reply (RFC 2449 §5: one capability per line, its name first,
    // then its arguments after a space) lists the capability name, compared without regard to
    // case as POP3 keywords are (RFC 1939 §3).
    static bool Announces(std::string_view capabilities, std::string_view name);
};
