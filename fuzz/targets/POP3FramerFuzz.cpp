// The POP3 framers against a model of RFC 1939 §3. The status-line framer ends a reply at its
// first CR LF; the multi-line framer ends a negative reply with its status line, and a positive
// one with the end-of-data line after it, its data unstuffed as the model of DotModel.h says.
// Both, fed the bytes as they grow in pieces cut where the choice bytes say, find what the model
// finds in the bytes seen so far, never report more than they were given, and the data taken
// out lie within the bytes.
#include <algorithm>

#include "dialogue/MarkerFramer.h"
#include "encoding/AsciiCase.h"
#include "fuzz/DotModel.h"
#include "fuzz/FuzzInput.h"
#include "fuzz/FuzzTarget.h"
#include "pop3/POP3MultiLineFramer.h"
#include "pop3/POP3ReplyParser.h"

namespace {

std::size_t StatusModel(std::string_view seen) {
    const std::size_t end = seen.find("\r\n");
    return end == std::string_view::npos ? 0 : end + 2;
}

std::size_t MultiLineModel(std::string_view seen, std::string* data) {
    const std::size_t status = StatusModel(seen);
    if (status == 0) {
        return 0;
    }
    if (!corvelin::StartsWithIgnoringCase(seen, "+OK")) {
        return status;
    }
    const corvelin::fuzz::SUnstuffed body = corvelin::fuzz::UnstuffModel(seen.substr(status));
    if (!body.ended) {
        return 0;
    }
    if (data != nullptr) {
        *data = body.data;  // the line end before the end-of-data line included
    }
    return status + body.taken;
}

}  // namespace

// Input: a choice count, the choice bytes (each grows the bytes seen by 1 to 16), the server's
// bytes.
CORVELIN_FUZZ_TARGET(pop3_framer) {
    const std::size_t choiceCount = corvelin::fuzz::TakeByte(input) % 64;
    const std::string_view choices = input.substr(0, std::min(choiceCount, input.size()));
    const std::string_view data = input.substr(choices.size());

    CMarkerFramer status("\r\n");
    CPOP3MultiLineFramer multiLine;
    std::size_t statusFound = 0;
    std::size_t multiFound = 0;
    std::size_t seenSize = 0;
    for (std::size_t choice = 0; seenSize < data.size() && (statusFound == 0 || multiFound == 0);) {
        const std::size_t step = choice < choices.size()
                                     ? 1 + static_cast<unsigned char>(choices[choice++]) % 16
                                     : data.size();
        seenSize = std::min(data.size(), seenSize + step);
        const std::string_view seen = data.substr(0, seenSize);
        if (statusFound == 0) {
            statusFound = status.CompleteLength(seen);
            FUZZ_CHECK(statusFound == StatusModel(seen));
            FUZZ_CHECK(statusFound == CPOP3ReplyParser::StatusLineLength(seen));
        }
        if (multiFound == 0) {
            multiFound = multiLine.CompleteLength(seen);
            FUZZ_CHECK(multiFound == MultiLineModel(seen, nullptr));
            FUZZ_CHECK(multiFound <= seen.size());
        }
    }
    if (multiFound == 0) {
        return;
    }
    std::string expected;
    MultiLineModel(data.substr(0, multiFound), &expected);
    const std::string taken = multiLine.TakeData();
    FUZZ_CHECK(taken == expected);
    FUZZ_CHECK(taken.size() <= multiFound);
}
