// A small model of the delimiter rule of a multipart body (RFC 2046 §5.1.1), written from the
// rule itself line by line, for the target that checks the body parser's walk over the parts.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace corvelin::fuzz {

// One line of a body: its bytes before the line feed (a CR of a CR LF still in them), its text
// without the line end (a CR LF or a bare LF), and where the line end stops.
struct SBodyLine {
    std::size_t start = 0;
    std::string_view bytes;
    std::string_view text;
    std::size_t end = 0;
    bool lineFeed = false;
};

inline std::vector<SBodyLine> BodyLines(std::string_view body) {
    std::vector<SBodyLine> lines;
    for (std::size_t start = 0; start < body.size();) {
        const std::size_t lineFeed = body.find('\n', start);
        if (lineFeed == std::string_view::npos) {
            lines.push_back({start, body.substr(start), body.substr(start), body.size(), false});
            break;
        }
        const std::size_t textEnd =
            lineFeed > start && body[lineFeed - 1] == '\r' ? lineFeed - 1 : lineFeed;
        lines.push_back({start, body.substr(start, lineFeed - start),
                         body.substr(start, textEnd - start), lineFeed + 1, true});
        start = lineFeed + 1;
    }
    return lines;
}

enum class EDelimiterLine { None, Opening, Closing };

// A line that begins with the delimiter ("--" and the boundary) is a closing delimiter when "--"
// follows it, an opening one when nothing but spaces and TABs (transport padding) follows before
// its line end. The delimiter is matched against the bytes of the line, so a boundary that ends
// in a CR (no sender's, but a hostile one) may take the CR of a CR LF, leaving a bare LF.
inline EDelimiterLine KindOf(const SBodyLine& line, std::string_view delimiter) {
    if (!line.bytes.starts_with(delimiter)) {
        return EDelimiterLine::None;
    }
    std::string_view rest = line.bytes.substr(delimiter.size());
    if (rest.starts_with("--")) {
        return EDelimiterLine::Closing;
    }
    if (line.lineFeed && rest.ends_with('\r')) {
        rest.remove_suffix(1);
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
        const EDelimiterLine kind = KindOf(line, delimiter);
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
