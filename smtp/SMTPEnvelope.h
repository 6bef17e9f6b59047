// The envelope of one SMTP transaction (RFC 5321 §3.3): the reverse path of MAIL FROM and the
// forward path of each RCPT TO. By default it is the message's own (its From address, then every
// To, Cc and Bcc address); a caller may give other paths, as a relay or a list server does, and
// the message's header is then sent as it is.
#pragma once

#include <string>
#include <string_view>
#include <vector>

class CMailMessage;

struct SSMTPEnvelope {
    std::string sender;
    std::vector<std::string> recipients;
};

// The envelope a caller sets for the transfers that follow; an empty text keeps the message's.
struct SSMTPEnvelopeSettings {
    // The MAIL FROM address as given; "": the message's From address; NULL_REVERSE_PATH: none,
    // "MAIL FROM:<>", as notices of delivery and automatic replies go (RFC 5321 §4.5.5).
    std::string from;
    static constexpr std::string_view NULL_REVERSE_PATH = "<>";
    // RCPT TO addresses separated by commas, each taken without the white space around it;
    // empty items are skipped, and a text without any address keeps the message's To, Cc and
    // Bcc addresses.
    std::string recipients;

    // The envelope of message under these settings.
    SSMTPEnvelope For(const CMailMessage& message) const;
};

// The addresses of a comma-separated list, without the spaces and tabs around each; empty
// items are left out.
std::vector<std::string> SplitEnvelopeRecipients(std::string_view list);
