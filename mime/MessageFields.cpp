#include "mime/MessageFields.h"

#include <cstdint>
#include <limits>

#include "encoding/DecimalNumber.h"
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
    return GetReplyAddress(CParsedHeader(text), toUtf8, rawCharset);
}

std::string GetReplyAddress(const CParsedHeader& header, bool toUtf8, std::string_view rawCharset) {
    for (const char* name : {"Reply-To", "From", "Sender", "Return-Path"}) {
        const std::vector<FieldMailbox> mailboxes =
            ReadAddressList(header.GetRaw(name), toUtf8, rawCharset);
        if (!mailboxes.empty()) {
            return FormatAddressList(mailboxes);
        }
    }
    return {};
}

bool ReadPriorityNumber(std::string_view value, LONG& level) {
    std::size_t pos = 0;
    std::int64_t number = 0;
    if (!ReadSignedDecimal(value, pos, std::numeric_limits<LONG>::min(),
                           std::numeric_limits<LONG>::max(), number)) {
        return false;
    }
    level = static_cast<LONG>(number);
    return true;
}

bool ReadPriorityField(std::string_view text, LONG& level) {
    return ReadPriorityNumber(GetHeaderField(text, "X-Priority"), level);
}

bool ReadPriorityField(const CParsedHeader& header, LONG& level) {
    return ReadPriorityNumber(header.Get("X-Priority"), level);
}

bool ReadDateField(std::string_view text, std::int64_t& utcSeconds) {
    return ParseMailTime(GetHeaderField(text, "Date"), utcSeconds);
}

bool ReadDateField(const CParsedHeader& header, std::int64_t& utcSeconds) {
    return ParseMailTime(header.Get("Date"), utcSeconds);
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
