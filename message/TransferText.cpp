#include "message/TransferText.h"

namespace corvelin {

std::string ToTransferForm(std::string_view text) {
    std::string stored;
    stored.reserve(text.size() + text.size() / 16 + 4);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
                ++i;
            }
            stored.append("\r\n");
            if (i + 1 < text.size() && text[i + 1] == '.') {
                stored.push_back('.');
            }
            continue;
        }
        stored.push_back(c);
    }
    return stored;
}

std::string RemoveStoredStuffing(std::string_view stored) {
    std::string text;
    text.reserve(stored.size());
    for (std::size_t i = 0; i < stored.size(); ++i) {
        text.push_back(stored[i]);
        if (stored[i] == '\n' && i + 2 < stored.size() && stored[i + 1] == '.' &&
            stored[i + 2] == '.') {
            ++i;
        }
    }
    return text;
}

void AppendStuffed(std::string& out, std::string_view text) {
    out.reserve(out.size() + text.size() + text.size() / 32 + 2);
    bool lineStart = true;
    std::size_t from = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (lineStart && text[i] == '.') {
            out.append(text.substr(from, i - from)).push_back('.');
            from = i;
        }
        lineStart = text[i] == '\n';
    }
    out.append(text.substr(from));
}

}  // namespace corvelin
