// The values that a received message's properties take from its header block: the reading
// shared by the import of a whole message and the retrieval of a header alone.
#pragma once

#include <string>
#include <string_view>

#include "platform/Types.h"

namespace corvelin {

// The first non-empty value (GetHeaderField) among the fields "Reply-To", "From", "Sender" and
// "Return-Path", in this order; empty when all four are.
std::string GetReplyAddress(std::string_view text);

// The priority of the "X-Priority" field: the decimal number its value starts with (an optional
// sign, then digits up to the first non-digit; "1 (Highest)" gives 1), held within the range of
// LONG. False, level unchanged, when the field is missing or its value starts with no number, so
// that no priority is made up for a message that names none.
bool ReadPriorityField(std::string_view text, LONG& level);

// The automation date of the "Date" field (ParseMailDate). False, date unchanged, when the
// field is missing or does not read as a date, so that no date is made up for the message.
bool ReadDateField(std::string_view text, DATE& date);

}  // namespace corvelin
