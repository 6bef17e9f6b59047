// A small model of the delimiter rule of a multipart body (RFC 2046 §5.1.1), written from the
// rule itself line by line, for the target that checks the body parser's walk over the parts.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace corvelin::fuzz {

// One line of a body: its text without the line end (a CR LF or a bare LF), and where the line
// end stops.
struct SBodyLine {
    std::size_t start = 0;
    std::string_view text;
    std::size_t end = 0;
};

inline std::vector<SBodyLine> BodyLines(std::string_view body) {
    std::vector<SBodyLine> lines;
    for (std::size_t start = 0; start < body.size();) {
        const std::size_t lineFeed = body.find('\n', start);
        if (lineFeed == std::string_view::npos) {
            lines.push_back({start, body.substr(start), body.size()});
            break;
        }
        const std::size_t textEnd =
            lineFeed > start && body[lineFeed - 1] == '\r' ? lineFeed - 1 : lineFeed;
        lines.push_back({start, body.substr(start, textEnd - start), lineFeed + 1});
        start = lineFeed + 1;
    }
    return lines;
}

enum class EDelimiterLine { None, Opening, Closing };

// A line that begins with the delimiter ("--" and the boundary) is a closing delimiter when "--"
// follows it, an opening one when nothing but spaces and TABs (transport padding) does.
inline EDelimiterLine KindOf(std::string_view line, std::string_view delimiter) {
    if (!line.starts_with(delimiter)) {
        return EDelimiterLine::None;
    }
    const std::string_view rest = line.substr(delimiter.size());
    if (rest.starts_with("--")) {
        return EDelimiterLine::Closing;
    }
    return rest.find_first_not_of(" \t") == std::string_view::npos ? EDelimiterLine::Opening
                                                                   : EDelimiterLine::None;
}

// The parts of a body, as views into it: each is the lines between an opening delimiter line and
// the next delimiter line (or the end of the body), the line end of the last one left to the
// delimiter that follows it. Nothing before the first delimiter line, nor after a closing one,
// is a part.
inline std::vector<std::string_view> PartsModel(std::string_view body, std::string_view delimiter) {
    std::vector<std::string_view> parts;
    if (delimiter.empty()) {
        return parts;
    }
    const std::vector<SBodyLine> lines = BodyLines(body);
    bool inPart = false;
    std::size_t partStart = 0;
    std::size_t partEnd = 0;  // where the text of the part's last line ends so far
    for (const SBodyLine& line : lines) {
        const EDelimiterLine kind = KindOf(line.text, delimiter);
        if (kind == EDelimiterLine::None) {
            partEnd = line.start + line.text.size();
            continue;
        }
        if (inPart) {
            parts.push_back(body.substr(partStart, partEnd - partStart));
        }
        if (kind == EDelimiterLine::Closing) {
            return parts;
        }
        inPart = true;
        partStart = line.end;
        partEnd = line.end;
    }
    if (inPart) {
        parts.push_back(body.substr(partStart));
    }
    return parts;
}

}  // namespace corvelin::fuzz
