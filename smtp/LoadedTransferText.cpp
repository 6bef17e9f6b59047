#include "smtp/LoadedTransferText.h"

std::string LoadedTransferText(std::string_view raw) {
    std::string text;
    text.reserve(raw.size() + raw.size() / 32);
    for (std::size_t at = 0; at < raw.size(); ++at) {
        const char c = raw[at];
        if (c != '\r' && c != '\n') {
            text.push_back(c);
            continue;
        }
        text.append("\r\n");
        if (c == '\r' && at + 1 < raw.size() && raw[at + 1] == '\n') {
            ++at;
        }
    }
    if (text.ends_with("\r\n")) {
        text.resize(text.size() - 2);
    }
    return text;
}
