// A small model of the receiving side of the transparency rule, written from the rule itself
// (RFC 5321 §4.5.2, RFC 1939 §3) line by line, for the targets that check the unstuffer or the
// readers built on it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace corvelin::fuzz {

struct SUnstuffed {
    std::string data;       // what the receiver has passed on so far
    std::size_t taken = 0;  // bytes of the input that belong to the data (end line included)
    bool ended = false;     // the end-of-data line was found
};

// Reads `input` as data that begins a line following a CR LF (atLineStart) or continues one.
// A line that begins with a period loses it; a line that is exactly "." and follows a CR LF
// ends the data. A period, or a period and CR, at the very end of the input is held back.
inline SUnstuffed UnstuffModel(std::string_view input, bool atLineStart = true) {
    SUnstuffed result;
    bool afterCRLF = true;
    std::size_t start = 0;
    if (!atLineStart) {
        const std::size_t lineFeed = input.find('\n');
        const std::size_t end = lineFeed == std::string_view::npos ? input.size() : lineFeed + 1;
        result.data.append(input.substr(0, end));
        afterCRLF =
            lineFeed != std::string_view::npos && lineFeed > 0 && input[lineFeed - 1] == '\r';
        start = end;
    }
    while (start < input.size()) {
        const std::size_t lineFeed = input.find('\n', start);
        const bool whole = lineFeed != std::string_view::npos;
        const std::size_t end = whole ? lineFeed + 1 : input.size();
        std::string_view line = input.substr(start, end - start);
        if (line == ".\r\n" && afterCRLF) {
            result.ended = true;
            result.taken = end;
            return result;
        }
        if (line.starts_with('.')) {
            line.remove_prefix(1);
            if (!whole && line == "\r") {
                line = {};  // could still become the end line
            }
        }
        result.data.append(line);
        afterCRLF = whole && lineFeed > start && input[lineFeed - 1] == '\r';
        start = end;
    }
    result.taken = input.size();
    return result;
}

}  // namespace corvelin::fuzz
