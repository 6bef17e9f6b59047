// The dot-unstuffer against the small model of DotModel.h: fed the input whole, and fed it in
// pieces cut where the choice bytes say, it passes on the same data, takes the same bytes and
// ends at the same place as the model; it never takes more than a piece, and never more after
// it has ended.
#include <algorithm>
#include <vector>

#include "encoding/DotUnstuffer.h"
#include "fuzz/DotModel.h"
#include "fuzz/FuzzInput.h"
#include "fuzz/FuzzTarget.h"

namespace {

using corvelin::fuzz::SUnstuffed;

SUnstuffed FeedInPieces(std::string_view data, std::string_view choices, bool atLineStart) {
    CDotUnstuffer unstuffer(atLineStart);
    SUnstuffed fed;
    std::size_t at = 0;
    std::size_t choice = 0;
    while (at < data.size()) {
        const std::size_t step = choice < choices.size()
                                     ? 1 + static_cast<unsigned char>(choices[choice++]) % 8
                                     : data.size();
        const std::string_view piece = data.substr(at, step);
        const bool endedBefore = unstuffer.Ended();
        const std::size_t took = unstuffer.Feed(piece, fed.data);
        FUZZ_CHECK(took <= piece.size());
        FUZZ_CHECK(!endedBefore || took == 0);
        FUZZ_CHECK(took == piece.size() || unstuffer.Ended());
        fed.taken += took;
        at += piece.size();
    }
    fed.ended = unstuffer.Ended();
    return fed;
}

void CheckSame(const SUnstuffed& got, const SUnstuffed& expected) {
    FUZZ_CHECK(got.ended == expected.ended);
    FUZZ_CHECK(got.taken == expected.taken);
    FUZZ_CHECK(got.data == expected.data);
}

}  // namespace

// Input: a setup byte (bit 0: the data begins a line), a choice count, the choice bytes (piece
// lengths of 1 to 8), then the data.
CORVELIN_FUZZ_TARGET(dot_unstuffer) {
    const std::uint8_t setup = corvelin::fuzz::TakeByte(input);
    const std::size_t choiceCount = corvelin::fuzz::TakeByte(input) % 64;
    const std::string_view choices = input.substr(0, std::min(choiceCount, input.size()));
    const std::string_view data = input.substr(choices.size());
    const bool atLineStart = (setup & 1) == 0;

    const SUnstuffed expected = corvelin::fuzz::UnstuffModel(data, atLineStart);
    CheckSame(FeedInPieces(data, {}, atLineStart), expected);
    CheckSame(FeedInPieces(data, choices, atLineStart), expected);
    FUZZ_CHECK(expected.data.size() <= expected.taken);
}
