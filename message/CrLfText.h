// Line ends of the texts the model stores. Mail lines end in CR LF (RFC 5322 §2.1); a text
// given with bare CRs or LFs is stored with CR LF instead, and otherwise exactly as given.
#pragma once

#include <string>
#include <string_view>

namespace corvelin {

// text with every CR LF, lone CR and lone LF made one CR LF; no other byte changes.
std::string WithCrLfLineEnds(std::string_view text);

}  // namespace corvelin
