#include "mime/MessageFields.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "encoding/MailDate.h"
#include "mime/AddressField.h"
#include "mime/HeaderFields.h"

namespace corvelin {

std::string FormatAddressList(const std::vector<FieldMailbox>& mailboxes) {
    std::string text;
    for (const FieldMailbox& mailbox : mailboxes) {
        text.append(text.empty() ? "" : ", ");
        const std::string name = MailboxDisplayName(mailbox, false);
        text.append(name.empty() ? mailbox.address : name + " <" + mailbox.address + ">");
    }
    return text;
}

std::string GetReplyAddress(std::string_view text, bool toUtf8, std::string_view rawCharset) {
    for (const char* name : {"Reply-To", "From", "Sender", "Return-Path"}) {
        const std::vector<FieldMailbox> mailboxes =
            ReadAddressList(GetRawHeaderField(text, name), toUtf8, rawCharset);
        if (!mailboxes.empty()) {
            return FormatAddressList(mailboxes);
        }
    }
    return {};
}

bool ReadPriorityField(std::string_view text, LONG& level) {
    const std::string value = GetHeaderField(text, "X-Priority");
    std::size_t pos = 0;
    const bool negative = pos < value.size() && value[pos] == '-';
    if (pos < value.size() && (value[pos] == '-' || value[pos] == '+')) {
        ++pos;
    }
    if (pos >= value.size() || value[pos] < '0' || value[pos] > '9') {
        return false;
    }
    // Digits beyond what LONG holds keep the number at its bound rather than wrapping it.
    constexpr std::int64_t BOUND = std::int64_t{std::numeric_limits<LONG>::max()} + 1;
    std::int64_t number = 0;
    for (; pos < value.size() && value[pos] >= '0' && value[pos] <= '9'; ++pos) {
        number = std::min(BOUND, number * 10 + (value[pos] - '0'));
    }
    number = negative ? -number : std::min(number, BOUND - 1);
    level = static_cast<LONG>(number);
    return true;
}

bool ReadDateField(std::string_view text, std::int64_t& utcSeconds) {
    return ParseMailTime(GetHeaderField(text, "Date"), utcSeconds);
}

bool ReadDateField(std::string_view text, DATE& date) {
    std::int64_t time = 0;
    if (!ReadDateField(text, time)) {
        return false;
    }
    date = TimeToDate(time);
    return true;
}

}  // namespace corvelin
