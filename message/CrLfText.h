// Line ends of the texts the model stores. Mail lines end in CR LF (RFC 5322 §2.1); a text
// given with bare CRs or LFs is stored with CR LF instead, and otherwise exactly as given.
#pragma once

#include <string>
#include <string_view>

namespace corvelin {

// text with every CR LF, lone CR and lone LF made one CR LF; no other byte changes.
std::string WithCrLfLineEnds(std::string_view text);

// A header text that may hold line breaks of its own (a custom header line): every CR LF stays,
// since it begins a header line the caller meant, and every lone CR and lone LF becomes CR LF
// and a space, continuing the field on a folded line (RFC 5322 §2.2.3) as the header writer
// folds the line breaks of every other value. So the text holds no bare CR or LF that a server
// might take for a line end, and a line of it that does begin after a CR LF is seen as one by
// whatever dot-stuffs the data (RFC 5321 §4.5.2).
std::string FoldBareLineBreaks(std::string_view text);

}  // namespace corvelin
