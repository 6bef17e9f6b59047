#include "message/TransferText.h"

#include <cstring>

namespace corvelin {

namespace {

// Calls copy(from, to) for each stretch between line feeds and line(at) at every line feed, so
// that the byte loops only run where lines begin.
template <typename Stretch, typename LineFeed>
void ForEachLine(std::string_view text, Stretch stretch, LineFeed lineFeed) {
    std::size_t from = 0;
    while (from < text.size()) {
        const void* found = std::memchr(text.data() + from, '\n', text.size() - from);
        const std::size_t at =
            found != nullptr
                ? static_cast<std::size_t>(static_cast<const char*>(found) - text.data())
                : text.size();
        stretch(from, at);
        if (at == text.size()) {
            return;
        }
        from = lineFeed(at);
    }
}

}  // namespace

std::string ToTransferForm(std::string_view text) {
    std::string stored;
    stored.reserve(text.size() + text.size() / 16 + 4);
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t brk = text.find_first_of("\r\n", i);
        const std::size_t end = brk == std::string_view::npos ? text.size() : brk;
        stored.append(text.substr(i, end - i));
        if (end == text.size()) {
            break;
        }
        i = end + (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? 2 : 1);
        stored.append("\r\n");
        if (i < text.size() && text[i] == '.') {
            stored.push_back('.');
        }
    }
    return stored;
}

std::string RemoveStoredStuffing(std::string_view stored) {
    std::string text;
    text.reserve(stored.size());
    ForEachLine(
        stored,
        [&](std::size_t from, std::size_t to) { text.append(stored.substr(from, to - from)); },
        [&](std::size_t at) {
            text.push_back('\n');
            const bool doubled =
                at + 2 < stored.size() && stored[at + 1] == '.' && stored[at + 2] == '.';
            return at + (doubled ? 2 : 1);
        });
    return text;
}

void AppendStuffed(std::string& out, std::string_view text) {
    out.reserve(out.size() + text.size() + text.size() / 32 + 2);
    if (!text.empty() && text.front() == '.') {
        out.push_back('.');
    }
    ForEachLine(
        text, [&](std::size_t from, std::size_t to) { out.append(text.substr(from, to - from)); },
        [&](std::size_t at) {
            out.push_back('\n');
            if (at + 1 < text.size() && text[at + 1] == '.') {
                out.push_back('.');
            }
            return at + 1;
        });
}

}  // namespace corvelin
