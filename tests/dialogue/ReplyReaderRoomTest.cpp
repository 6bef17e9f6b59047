// The room a reply's own announcement makes (CReplyFramer::LengthHint): all of it at once when
// it is modest, never more than ANNOUNCED_ROOM_BYTES beyond what has arrived.
#include <gtest/gtest.h>

#include <string>

#include "dialogue/MarkerFramer.h"
#include "dialogue/ReplyReader.h"
#include "tests/support/FakeTicks.h"
#include "tests/support/MemorySource.h"

namespace {

using corvelin::test::CFakeTicks;
using corvelin::test::CMemorySource;

// A reply that says it will be `announced` bytes long and ends at its first "!".
class CAnnouncingFramer : public CReplyFramer {
public:
    explicit CAnnouncingFramer(std::size_t announced) : m_announced(announced) {}
    std::size_t CompleteLength(std::string_view data) override {
        const std::size_t end = data.find('!');
        return end == std::string_view::npos ? 0 : end + 1;
    }
    std::size_t LengthHint() const override { return m_announced; }

private:
    std::size_t m_announced;
};

TEST(ReplyReaderRoomTest, AnnouncedLengthIsRoomMadeWithinTheBound) {
    const struct {
        const char* name;
        std::size_t announced;
        std::size_t maxBytes;
        std::size_t capacity;  // after the read
    } rows[] = {
        {"ModestAnnouncementAtOnce", 100000, 1 << 30, 100001},
        {"HugeAnnouncementCappedBeyondWhatCame", std::size_t{1} << 30, std::size_t{2} << 30,
         CReplyReader::ANNOUNCED_ROOM_BYTES + 1},
        {"NeverBeyondTheReplyBound", 100000, 5000, 5001},
    };
    for (const auto& row : rows) {
        CFakeTicks ticks;
        CMemorySource source(ticks);
        source.Deliver("hello").Deliver(" !", 10);
        CReplyReader reader(source, ticks);
        char start[16];
        CReplyBuffer reply(start, sizeof start, nullptr, 16);
        CAnnouncingFramer framer(row.announced);
        CReplyReader::Limits limits = CReplyReader::Limits::ForBulk(1000, row.maxBytes);
        ASSERT_EQ(reader.Read(reply, framer, limits), CReplyReader::Status::Complete) << row.name;
        EXPECT_EQ(reply.View(), "hello !") << row.name;
        EXPECT_EQ(reply.Capacity(), row.capacity) << row.name;
    }
}

}  // namespace
