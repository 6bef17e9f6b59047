// The DKIM signature (RFC 6376) of a composed message: the DKIM-Signature field that goes before
// the message text, signing exactly those bytes as a verifier reads them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "message/DkimSettings.h"

namespace corvelin {

// One field of a header block: its name (without the colon; empty for a line that has none)
// and all its bytes, continuation lines and the final CR LF included.
struct SHeaderField {
    std::string_view name;
    std::string_view text;
};

// The fields of the header: text up to the first empty line, split as a reader splits it
// (a line that begins with white space continues the field before it).
std::vector<SHeaderField> SplitHeaderFields(std::string_view header);

// Whether text is a domain name that DKIM can carry in d= (RFC 6376 §3.5: labels of letters,
// digits and hyphens, none empty, none longer than 63, at most 253 characters in all), or a
// selector for s= (the same, "_" allowed too).
bool IsDkimDomain(std::string_view text);
bool IsDkimSelector(std::string_view text);

class CDkimSigner {
public:
    // Makes the field (ending in CR LF) for text, the whole message as written: its header, the
    // empty line and the body. fromAddress is the address of the message's sender. False, with
    // the reason in failure, when the settings name no domain, selector or key file, the domain
    // is neither the From address's domain nor a parent of it, the header holds no From field or
    // more than one, or the key cannot be used (CDkimKey::Load).
    static bool Sign(const CDkimSettings& settings, std::string_view fromAddress,
                     std::string_view text, std::string& field, std::string& failure);
};

}  // namespace corvelin
