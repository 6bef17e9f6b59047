// The values that a received message's properties take from its header block: the reading
// shared by the import of a whole message and the retrieval of a header alone. Each reader takes
// a message text, whose header it reads for the one value, or a header read once for many.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "mime/AddressField.h"
#include "mime/ParsedHeader.h"
#include "platform/Types.h"

namespace corvelin {

// The mailboxes in the display form of an address list: "name <address>" (the name quoted
// where MailboxDisplayName says) or the bare address, separated by ", ".
std::string FormatAddressList(const std::vector<FieldMailbox>& mailboxes);

// The mailboxes (ReadAddressList, display names decoded) of the first field among "Reply-To",
// "From", "Sender" and "Return-Path", in this order, that has one, in the form of
// FormatAddressList; empty when none has. With toUtf8, the names are converted to UTF-8
// (ReadAddressList).
std::string GetReplyAddress(std::string_view text, bool toUtf8 = false,
                            std::string_view rawCharset = {});
std::string GetReplyAddress(const CParsedHeader& header, bool toUtf8 = false,
                            std::string_view rawCharset = {});

// The priority that an X-Priority value names, the one rule for a received field and for the
// custom line of a composed message: the decimal number the value starts with (ReadSignedDecimal:
// white space, an optional sign, then digits up to the first non-digit; "1 (Highest)" gives 1),
// held within the range of LONG. False, level unchanged, when the value starts with no number.
bool ReadPriorityNumber(std::string_view value, LONG& level);

// ReadPriorityNumber of the "X-Priority" field (GetHeaderField). False, level unchanged, when the
// field is missing or its value starts with no number, so that no priority is made up for a
// message that names none.
bool ReadPriorityField(std::string_view text, LONG& level);
bool ReadPriorityField(const CParsedHeader& header, LONG& level);

// The moment of the "Date" field, in seconds since 1970 UTC (ParseMailTime), or as an automation
// date in local time at that moment. False, the result unchanged, when the field is missing or
// does not read as a date, so that no date is made up for the message.
bool ReadDateField(std::string_view text, std::int64_t& utcSeconds);
bool ReadDateField(const CParsedHeader& header, std::int64_t& utcSeconds);
bool ReadDateField(std::string_view text, DATE& date);

}  // namespace corvelin
