#include "message/TransferText.h"

#include "encoding/DotStuffer.h"
#include "encoding/DotUnstuffer.h"

namespace corvelin {

namespace {

// CR LF, a lone CR and a lone LF each become CR LF.
std::string WithCrLfLineEnds(std::string_view text) {
    std::string lines;
    lines.reserve(text.size() + text.size() / 16 + 4);
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t brk = text.find_first_of("\r\n", i);
        const std::size_t end = brk == std::string_view::npos ? text.size() : brk;
        lines.append(text.substr(i, end - i));
        if (end == text.size()) {
            break;
        }
        i = end + (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? 2 : 1);
        lines.append("\r\n");
    }
    return lines;
}

}  // namespace

// The stuffer starts inside a line, which leaves a period at the very start single.
std::string ToTransferForm(std::string_view text) {
    std::string stored;
    CDotStuffer(false).Append(stored, WithCrLfLineEnds(text));
    return stored;
}

// A stored text holds no end-of-data line (every period after a line feed is doubled), so the
// unstuffer takes it all; should it ever stop early, the rest is kept as it is.
std::string RemoveStoredStuffing(std::string_view stored) {
    std::string text;
    text.reserve(stored.size());
    CDotUnstuffer unstuffer(false);
    const std::size_t taken = unstuffer.Feed(stored, text);
    text.append(stored.substr(taken));
    return text;
}

void AppendStuffed(std::string& out, std::string_view text) {
    CDotStuffer().Append(out, text);
}

}  // namespace corvelin
