#include "message/MessageId.h"

#include <algorithm>

#include "encoding/AsciiCharacters.h"
#include "message/TrimSpace.h"
#include "platform/Socket.h"
#include "platform/Uuid.h"

namespace corvelin {

namespace {

// RFC 5322 §3.2.3: atext and the dots between atoms.
bool IsDotAtom(std::string_view text) {
    constexpr std::string_view SPECIALS = "!#$%&'*+-/=?^_`{|}~";
    const auto atext = [&](char c) {
        return IsAsciiLetterOrDigit(c) || SPECIALS.find(c) != std::string_view::npos;
    };
    if (text.empty() || text.front() == '.' || text.back() == '.' ||
        text.find("..") != std::string_view::npos) {
        return false;
    }
    return std::all_of(text.begin(), text.end(), [&](char c) { return c == '.' || atext(c); });
}

}  // namespace

std::string NewMessageId(std::string_view senderAddress) {
    const std::size_t at = senderAddress.find_last_of('@');
    std::string domain(at == std::string_view::npos ? std::string_view()
                                                    : TrimSpace(senderAddress.substr(at + 1)));
    if (!IsDotAtom(domain)) {
        domain = LocalHostName();
    }
    if (!IsDotAtom(domain)) {
        domain = "localhost";
    }
    return "<" + NewUuidText() + "@" + domain + ">";
}

std::string MessageIdValue(std::string_view text) {
    const std::string_view trimmed = TrimSpace(text);
    if (trimmed.empty() || (trimmed.front() == '<' && trimmed.back() == '>')) {
        return std::string(trimmed);
    }
    return "<" + std::string(trimmed) + ">";
}

}  // namespace corvelin
