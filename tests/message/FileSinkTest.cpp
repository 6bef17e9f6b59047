#include "message/FileSink.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/WholeFile.h"
#include "tests/support/TempDirectory.h"

namespace {

// A body taken back is cut off whether it is still buffered or was written already, and what
// follows continues after what stayed.
TEST(FileSink, RewindTakesBackBufferedAndWrittenPieces) {
    corvelin::test::CTempDirectory directory("file-sink");
    for (std::size_t body : {std::size_t{10}, 3 * CFileSink::BUFFER}) {
        const std::string path = directory.PathOf("out-" + std::to_string(body));
        corvelin::CAtomicFileWriter file(path);
        ASSERT_TRUE(file.Open());
        CFileSink sink(file);
        const std::string head(1000, 'h');
        ASSERT_TRUE(sink.Append(head));
        sink.Mark();
        for (std::size_t at = 0; at < body; at += 1000) {
            ASSERT_TRUE(sink.Append(std::string(1000, 'b')));
        }
        ASSERT_TRUE(sink.Rewind());
        ASSERT_TRUE(sink.Append("tail"));
        ASSERT_TRUE(sink.Flush());
        ASSERT_TRUE(file.Commit());
        std::string contents;
        ASSERT_TRUE(corvelin::ReadWholeFile(path, 1 << 30, contents));
        EXPECT_TRUE(contents == head + "tail") << body;
    }
}

}  // namespace
