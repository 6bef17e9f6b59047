#include "imap/IMAPResponse.h"

bool IMAPEqual(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; };
        if (lower(a[i]) != lower(b[i])) {
            return false;
        }
    }
    return true;
}

bool SIMAPValue::IsAtom(std::string_view name) const {
    return kind == Kind::Atom && IMAPEqual(text, name);
}

bool SIMAPValue::ToNumber(std::uint32_t& number) const {
    if (kind != Kind::Atom || text.empty() || text.size() > 10) {
        return false;
    }
    std::uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
    }
    if (value > 0xFFFFFFFFu) {
        return false;
    }
    number = static_cast<std::uint32_t>(value);
    return true;
}

bool SIMAPResponse::HasStatus(std::string_view wanted) const {
    return IMAPEqual(status, wanted);
}

bool SIMAPResponse::HasName(std::string_view wanted) const {
    return IMAPEqual(name, wanted);
}
