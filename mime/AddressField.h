// The address fields of a received header (From, To, Cc, Bcc, Reply-To; RFC 5322 §3.4), read
// as structure first and decoded afterwards, so that an encoded word can never create, split or
// change an address (RFC 2047 §5).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace corvelin {

// One mailbox of an address field.
struct FieldMailbox {
    // The display name: its words joined by single spaces, quoted strings unquoted, comments
    // left out, encoded words decoded (bytes unconverted); "" when there is none.
    std::string name;
    // The address: the angle address's content, or the addr-spec as written (comments and
    // white space between its items left out, a quoted local part as written); never empty.
    std::string address;
    // True when the sender wrote the name as a quoted string, or when the name holds a
    // character that an unquoted name cannot (one of "()<>[]:;@\,"", a control character) or
    // white space that reading an unquoted name would fold away (at an end, two together).
    bool needsQuotes = false;
};

// The mailboxes of an unfolded field value (GetRawHeaderField), in order. Mailboxes are
// separated by ","; a ";" outside a group separates them too, since senders write lists that
// way. A group ("name: member, member;") gives its members and never its name; an empty group
// ("undisclosed-recipients:;") gives none. An obsolete route ("<@relay:user@host>") is left out
// of the address. Items without an address are dropped.
// With toUtf8, the names are converted to UTF-8 (DecodeEncodedWords with rawCharset).
std::vector<FieldMailbox> ReadAddressList(std::string_view value, bool toUtf8 = false,
                                          std::string_view rawCharset = {});

// The display name as the message model keeps it: in double quotes (a quote or backslash in it
// escaped) when it needsQuotes or quoteAlways is set, else as it is; "" for no name.
std::string MailboxDisplayName(const FieldMailbox& mailbox, bool quoteAlways);

}  // namespace corvelin
