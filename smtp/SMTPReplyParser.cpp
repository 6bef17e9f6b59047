#include "smtp/SMTPReplyParser.h"

#include "encoding/AsciiCase.h"
#include "encoding/AsciiCharacters.h"

namespace {

using corvelin::IsAsciiDigit;

bool IsContinuation(std::string_view line) {
    return line.size() >= 4 && IsAsciiDigit(line[0]) && IsAsciiDigit(line[1]) &&
           IsAsciiDigit(line[2]) && line[3] == '-';
}

}  // namespace

std::size_t CSMTPReplyParser::CompleteLength(std::string_view data, std::string_view lineEnd) {
    Scan scan;
    return CompleteLength(data, lineEnd, scan);
}

std::size_t CSMTPReplyParser::CompleteLength(std::string_view data, std::string_view lineEnd,
                                             Scan& scan) {
    if (lineEnd.empty()) {
        return data.size();
    }
    for (;;) {
        // A line end may straddle the bytes seen before and the new ones.
        std::size_t from = scan.searched >= scan.lineStart + lineEnd.size()
                               ? scan.searched - lineEnd.size() + 1
                               : scan.lineStart;
        // With "\r\n" and "250 ok\r" the search stops at 7; once "\n" arrives it resumes at 6,
        // finds the pair there and returns 8.
        std::size_t end = data.find(lineEnd, from);
        if (end == std::string_view::npos) {
            scan.searched = data.size();
            return 0;
        }
        if (!IsContinuation(data.substr(scan.lineStart, end - scan.lineStart))) {
            return end + lineEnd.size();
        }
        // Both offsets count from the start of data, so a new reply needs a fresh Scan.
        scan.lineStart = end + lineEnd.size();
        scan.searched = scan.lineStart;
    }
}

// RFC 5321 §4.2: the code is three digits, then SP, "-" or the end of the line; "2500 ok" is
// not a 250, and neither blanks nor a sign may come before the digits.
bool CSMTPReplyParser::LineCode(std::string_view line, int& code) {
    if (line.size() < 3 || !IsAsciiDigit(line[0]) || !IsAsciiDigit(line[1]) ||
        !IsAsciiDigit(line[2])) {
        return false;
    }
    if (line.size() > 3 && line[3] != ' ' && line[3] != '-') {
        return false;
    }
    code = (line[0] - '0') * 100 + (line[1] - '0') * 10 + (line[2] - '0');
    return true;
}

CSMTPReplyParser::Verdict CSMTPReplyParser::Judge(std::string_view reply, std::string_view lineEnd,
                                                  int expected) {
    Verdict verdict;
    std::size_t start = 0;
    for (;;) {
        std::size_t end = lineEnd.empty() ? std::string_view::npos : reply.find(lineEnd, start);
        // start is at most reply.size(), where substr gives an empty line rather than throwing.
        std::string_view line = reply.substr(
            start, end == std::string_view::npos ? std::string_view::npos : end - start);
        int code = 0;
        verdict.responseStart = start;
        if (LineCode(line, code)) {
            verdict.hasCode = true;
            verdict.lastCode = code;
            if (code == expected) {
                verdict.matched = true;
                return verdict;
            }
        }
        // For "250-a\r\n250 b" and 354 expected, responseStart ends at 7 and lastCode at 250.
        if (end == std::string_view::npos) {
            return verdict;
        }
        start = end + lineEnd.size();
    }
}

bool CSMTPReplyParser::Announces(std::string_view reply, std::string_view lineEnd,
                                 std::string_view keyword) {
    if (lineEnd.empty()) {
        return false;
    }
    std::size_t start = reply.find(lineEnd);
    while (start != std::string_view::npos) {
        start += lineEnd.size();
        const std::size_t end = reply.find(lineEnd, start);
        std::string_view line =
            reply.substr(start, end == std::string_view::npos ? end : end - start);
        int code = 0;
        if (LineCode(line, code) && line.size() >= 4 + keyword.size()) {
            // ASCII case only: the keyword is matched alike in every locale.
            const bool same = corvelin::EqualsIgnoringCase(line.substr(4, keyword.size()), keyword);
            if (same && (line.size() == 4 + keyword.size() || line[4 + keyword.size()] == ' ')) {
                return true;
            }
        }
        start = end;
    }
    return false;
}
