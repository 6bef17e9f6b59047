// Line ends of received text. Mail travels with CR LF (RFC 5322 §2.1), but Unix tools, Maildir
// and mbox files store it with a bare LF; every reader of this folder takes either as a line end,
// in any mix, and reads the text itself unchanged.
#pragma once

#include <cstddef>
#include <string_view>

namespace corvelin {

// 2 for the CR LF, 1 for the bare LF that ends just before pos (pos counts from the start of
// text), 0 when no line end ends there.
std::size_t LineEndBefore(std::string_view text, std::size_t pos);

// 2 for a CR LF, 1 for a bare LF that starts at pos, 0 otherwise.
std::size_t LineEndAt(std::string_view text, std::size_t pos);

}  // namespace corvelin
