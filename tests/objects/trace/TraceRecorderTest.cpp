#include "objects/TraceRecorder.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Fills a recorder with lines of one length until the next one would not fit: the last byte of
// the bound is the cut line's, and nothing follows it.
TEST(TraceRecorder, StopsAtItsBoundWithOneCutLine) {
    CTraceRecorder recorder;
    recorder.Line(CLineTrace::Direction::Sent, "ignored while disabled");
    EXPECT_EQ(recorder.Text(), "");
    recorder.Enable(true);
    const std::string line(1000, 'x');
    const std::size_t entry = line.size() + 5;
    const std::size_t fitting =
        (CTraceRecorder::MAX_BYTES - CTraceRecorder::CUT_LINE.size()) / entry;
    for (std::size_t i = 0; i < fitting; ++i) {
        recorder.Line(CLineTrace::Direction::Received, line);
    }
    EXPECT_EQ(recorder.Text().size(), fitting * entry);
    EXPECT_EQ(recorder.Text().find(CTraceRecorder::CUT_LINE), std::string::npos);
    recorder.Line(CLineTrace::Direction::Sent, line);
    recorder.Line(CLineTrace::Direction::Sent, "later");
    EXPECT_EQ(recorder.Text().size(), fitting * entry + CTraceRecorder::CUT_LINE.size());
    EXPECT_LE(recorder.Text().size(), CTraceRecorder::MAX_BYTES);
    EXPECT_TRUE(recorder.Text().ends_with(CTraceRecorder::CUT_LINE));
    recorder.Enable(true);
    recorder.Line(CLineTrace::Direction::Sent, "QUIT");
    EXPECT_EQ(recorder.Text(), "C: QUIT\r\n");
}

}  // namespace
