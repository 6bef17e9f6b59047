#include "smtp/SMTPEnvelope.h"

#include "message/MailAddress.h"
#include "message/MailMessage.h"

namespace {

constexpr std::string_view BLANKS = " \t";

}  // namespace

std::vector<std::string> SplitEnvelopeRecipients(std::string_view list) {
    std::vector<std::string> addresses;
    while (!list.empty()) {
        const std::size_t comma = list.find(',');
        std::string_view item = list.substr(0, comma);
        list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
        const std::size_t first = item.find_first_not_of(BLANKS);
        if (first == std::string_view::npos) {
            continue;
        }
        item = item.substr(first, item.find_last_not_of(BLANKS) - first + 1);
        addresses.emplace_back(item);
    }
    return addresses;
}

SSMTPEnvelope SSMTPEnvelopeSettings::For(const CMailMessage& message) const {
    SSMTPEnvelope envelope;
    envelope.sender = from == NULL_REVERSE_PATH ? std::string()
                      : from.empty()            ? message.m_sender.m_address
                                                : from;
    envelope.recipients = SplitEnvelopeRecipients(recipients);
    if (!envelope.recipients.empty()) {
        return envelope;
    }
    for (const int kind : {RecipientTo, RecipientCc, RecipientBcc}) {
        const int count = message.GetRecipientCount(kind);
        for (int i = 0; i < count; ++i) {
            envelope.recipients.push_back(message.GetRecipient(i, kind)->m_address);
        }
    }
    return envelope;
}
