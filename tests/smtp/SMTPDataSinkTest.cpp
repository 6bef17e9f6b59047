#include "smtp/SMTPDataSink.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using ::testing::ElementsAre;

// Each send the sink makes: its bytes and its "more" hint.
struct SSends {
    std::vector<std::pair<std::string, bool>> calls;
    int failAt = -1;  // the index of the send that fails

    CSMTPDataSink::Send Function() {
        return [this](std::string_view bytes, bool more) {
            calls.emplace_back(std::string(bytes), more);
            return static_cast<int>(calls.size()) - 1 != failAt;
        };
    }
    std::string All() const {
        std::string all;
        for (const auto& call : calls) {
            all += call.first;
        }
        return all;
    }
};

// A period that starts a line is doubled wherever the pieces are cut, the text's first line
// included; a small text leaves in one send, with the end-of-data line.
TEST(SMTPDataSink, StuffsAcrossPiecesAndSendsOnceWhenSmall) {
    SSends sends;
    CSMTPDataSink sink(sends.Function());
    for (const char* piece : {".a\r", "\n", ".b\r\n", "x.", "\r\n..c"}) {
        EXPECT_TRUE(sink.Append(piece));
    }
    EXPECT_TRUE(sends.calls.empty());
    EXPECT_TRUE(sink.Finish());
    EXPECT_THAT(sends.calls, ElementsAre(std::make_pair(
                                 std::string("..a\r\n..b\r\nx.\r\n...c\r\n.\r\n"), false)));
}

// A large text goes out slice by slice with the "more" hint; the last send carries the end line.
TEST(SMTPDataSink, LargeTextGoesOutInSlices) {
    SSends sends;
    CSMTPDataSink sink(sends.Function());
    const std::string text(3 * CSMTPDataSink::SLICE + 10, 'x');
    EXPECT_TRUE(sink.Append(text));
    EXPECT_TRUE(sink.Finish());
    ASSERT_EQ(sends.calls.size(), 4u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(sends.calls[i].first.size(), CSMTPDataSink::SLICE);
        EXPECT_TRUE(sends.calls[i].second);
    }
    EXPECT_FALSE(sends.calls[3].second);
    EXPECT_EQ(sends.All(), text + "\r\n.\r\n");
}

// After a failed send nothing more is sent, and nothing can be taken back.
TEST(SMTPDataSink, FailedSendEndsIt) {
    SSends sends;
    sends.failAt = 0;
    CSMTPDataSink sink(sends.Function());
    sink.Mark();
    EXPECT_FALSE(sink.Append(std::string(2 * CSMTPDataSink::SLICE, 'x')));
    EXPECT_FALSE(sink.Append("more"));
    EXPECT_FALSE(sink.Rewind());
    EXPECT_FALSE(sink.Finish());
    EXPECT_EQ(sends.calls.size(), 1u);
}

}  // namespace
