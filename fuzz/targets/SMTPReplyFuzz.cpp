// The SMTP reply framer and judgement (RFC 5321 §4.2), against a small model of each rule.
// Framing: the resumable scan, fed the bytes in pieces cut where the input says, finds after each
// piece what a scan of the bytes so far finds at once and what the model finds, and the length
// lies within the bytes and ends with a line end. Judgement of the reply found: matched, response
// start and codes as the model says.
#include <algorithm>
#include <vector>

#include "fuzz/FuzzInput.h"
#include "fuzz/FuzzTarget.h"
#include "smtp/SMTPReplyParser.h"

namespace {

constexpr std::string_view LINE_ENDS[] = {"\r\n", "\n"};

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// The reply's length by the rule itself: the first line that is not "ddd-" ends it.
std::size_t ModelLength(std::string_view data, std::string_view lineEnd) {
    for (std::size_t start = 0;;) {
        const std::size_t end = data.find(lineEnd, start);
        if (end == std::string_view::npos) {
            return 0;
        }
        const std::string_view line = data.substr(start, end - start);
        if (line.size() < 4 || !IsDigit(line[0]) || !IsDigit(line[1]) || !IsDigit(line[2]) ||
            line[3] != '-') {
            return end + lineEnd.size();
        }
        start = end + lineEnd.size();
    }
}

// The judgement by the rule itself: the first line with the expected code matches and starts
// the response; without one, the response is the last line.
void CheckJudgement(std::string_view reply, std::string_view lineEnd, int expected) {
    const CSMTPReplyParser::Verdict verdict = CSMTPReplyParser::Judge(reply, lineEnd, expected);
    bool hasCode = false;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = reply.find(lineEnd, start);
        int code = 0;
        if (CSMTPReplyParser::LineCode(reply.substr(start, end - start), code)) {
            hasCode = true;
            if (code == expected) {
                FUZZ_CHECK(verdict.matched && verdict.responseStart == start);
                FUZZ_CHECK(verdict.hasCode && verdict.lastCode == expected);
                return;
            }
        }
        if (end == std::string_view::npos) {
            break;
        }
        start = end + lineEnd.size();
    }
    FUZZ_CHECK(!verdict.matched && verdict.responseStart == start);
    FUZZ_CHECK(verdict.hasCode == hasCode);
}

// Piece ends taken from the choice bytes: each one advances the end by 1 to 16 bytes.
std::vector<std::size_t> PieceEnds(std::string_view choices, std::size_t size) {
    std::vector<std::size_t> ends;
    std::size_t end = 0;
    for (const char c : choices) {
        end += 1 + (static_cast<unsigned char>(c) & 0x0F);
        if (end >= size) {
            break;
        }
        ends.push_back(end);
    }
    ends.push_back(size);
    return ends;
}

}  // namespace

// Input: one byte for the line end and the expected code, one for the number of choice bytes,
// the choice bytes, then the server's bytes.
CORVELIN_FUZZ_TARGET(smtp_reply) {
    const std::uint8_t setup = corvelin::fuzz::TakeByte(input);
    const std::size_t choiceCount = corvelin::fuzz::TakeByte(input) % 32;
    const std::string_view choices = input.substr(0, std::min(choiceCount, input.size()));
    const std::string_view data = input.substr(choices.size());
    const std::string_view lineEnd = LINE_ENDS[setup & 1];
    const int expected = 200 + (setup >> 1) % 4 * 50;  // 200, 250, 300 or 350

    CSMTPReplyParser::Scan scan;
    std::size_t found = 0;
    for (const std::size_t end : PieceEnds(choices, data.size())) {
        const std::string_view seen = data.substr(0, end);
        found = CSMTPReplyParser::CompleteLength(seen, lineEnd, scan);
        FUZZ_CHECK(found == CSMTPReplyParser::CompleteLength(seen, lineEnd));
        FUZZ_CHECK(found == ModelLength(seen, lineEnd));
        if (found != 0) {
            break;
        }
    }
    if (found == 0) {
        return;
    }
    FUZZ_CHECK(found <= data.size() && data.substr(0, found).ends_with(lineEnd));
    CheckJudgement(data.substr(0, found - lineEnd.size()), lineEnd, expected);
}
