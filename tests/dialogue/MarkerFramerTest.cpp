#include "dialogue/MarkerFramer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

// Fed piece by piece, the resuming scan finds the end a scan of the whole finds, whatever the
// size of the pieces, a marker cut between two pieces included.
TEST(MarkerFramerTest, ResumingScanAgreesWithAWholeScanForEveryPieceSize) {
    struct Case {
        std::string marker;
        std::string data;
        std::size_t length;
    };
    const Case cases[] = {
        {"\r\n", "+OK ready\r\n+OK next", 11},
        {"\r\n", "+OK\r", 0},
        {"\r\n.\r\n", "+OK\r\n1 2\r\n.\r\nmore", 13},
        {"\r\n.\r\n", "+OK\r\n.x\r\n\r\n.\r\n", 14},
        {"\r\n.\r\n", "+OK\r\n..\r\n", 0},
        {"", "x", 1},
    };
    for (const Case& c : cases) {
        for (std::size_t piece = 1; piece <= c.data.size(); ++piece) {
            CMarkerFramer framer(c.marker);
            std::size_t found = 0;
            for (std::size_t seen = piece; found == 0; seen += piece) {
                found = framer.CompleteLength(std::string_view(c.data).substr(0, seen));
                if (seen >= c.data.size()) {
                    break;
                }
            }
            EXPECT_EQ(found, c.length) << c.data << " in pieces of " << piece;
        }
    }
}

}  // namespace
