// The SMTP reply framer and judgement (RFC 5321 §4.2). Framing: the resumable scan, fed the
// bytes in pieces cut where the input says, finds after each piece what a scan of the bytes so
// far finds at once, and the length it finds lies within them and ends with a line end.
// Judgement of the reply found: the response lies within the reply, starts a line, and carries
// the expected code when it matched.
#include <algorithm>
#include <vector>

#include "fuzz/FuzzInput.h"
#include "fuzz/FuzzTarget.h"
#include "smtp/SMTPReplyParser.h"

namespace {

constexpr std::string_view LINE_ENDS[] = {"\r\n", "\n"};

void CheckJudgement(std::string_view reply, std::string_view lineEnd, int expected) {
    const CSMTPReplyParser::Verdict verdict = CSMTPReplyParser::Judge(reply, lineEnd, expected);
    FUZZ_CHECK(verdict.responseStart <= reply.size());
    const std::size_t start = verdict.responseStart;
    FUZZ_CHECK(start == 0 || reply.substr(0, start).ends_with(lineEnd));
    int code = 0;
    const bool hasCode = CSMTPReplyParser::LineCode(reply.substr(start), code);
    if (verdict.matched) {
        FUZZ_CHECK(verdict.hasCode && hasCode && code == expected);
    }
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
