// The date text of the header's Date line (RFC 5322 §3.3), in English whatever the locale.
#pragma once

#include <cstdint>
#include <string>

#include "platform/Types.h"

namespace corvelin {

// "+hhmm" or "-hhmm" for a zone with UTC = local time + biasMinutes: the offset is -biasMinutes,
// "+" for 0 and above. -120 gives "+0200", 210 gives "-0330".
std::string FormatZoneOffset(LONG biasMinutes);

// utcSeconds in local time as "Tue, 05 Aug 2003 14:03:07 +0200", the zone being the offset in
// force at that moment (not today's); zoneText alone when the C library cannot express that
// moment in local time. -1 stands for a message without a date (CMailMessage::NO_DATE): the
// moment of the call is written instead, the time at which the message is composed (RFC 5322
// §3.6.1 requires a date); other negative times are dates before 1970.
std::string FormatHeaderDate(std::int64_t utcSeconds, const std::string& zoneText);

}  // namespace corvelin
