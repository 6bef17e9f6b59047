#include "smtp/EnvelopeAddress.h"

#include <cstddef>

namespace corvelin {

namespace {

bool IsControl(unsigned char b) {
    return b < 0x20 || b == 0x7F;
}

// The length of the quoted string that begins address (both double quotes included), or 0 when
// address does not begin with one or its closing quote never comes.
std::size_t QuotedLocalPartLength(std::string_view address) {
    if (address.empty() || address[0] != '"') {
        return 0;
    }
    for (std::size_t i = 1; i < address.size(); ++i) {
        if (address[i] == '\\') {
            ++i;
        } else if (address[i] == '"') {
            return i + 1;
        }
    }
    return 0;
}

}  // namespace

bool IsSafeEnvelopeAddress(std::string_view address) {
    const std::size_t quoted = QuotedLocalPartLength(address);
    for (std::size_t i = 0; i < address.size(); ++i) {
        const auto b = static_cast<unsigned char>(address[i]);
        if (IsControl(b) || b == '<' || b == '>' || (b == ' ' && i >= quoted)) {
            return false;
        }
    }
    return true;
}

}  // namespace corvelin
