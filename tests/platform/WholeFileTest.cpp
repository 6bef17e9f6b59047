#include "platform/WholeFile.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "platform/LastError.h"
#include "tests/support/TempDirectory.h"

namespace {

// The size limit is checked before anything is read, and a refused read leaves contents alone.
TEST(WholeFileTest, ReadsUpToTheLimitAndReportsWhyNot) {
    corvelin::test::CTempDirectory directory("whole-file");
    const std::string path = directory.PathOf("data.bin");
    const std::string data("line one\r\n\0binary", 17);
    std::ofstream(path, std::ios::binary) << data;
    struct Case {
        std::string path;
        std::uint64_t limit;
        bool read;
        std::string contents;
        DWORD lastError;
    };
    const Case cases[] = {
        {path, data.size(), true, data, 0},
        {path, data.size() - 1, false, "untouched", ERROR_FILE_TOO_LARGE},
        {directory.PathOf("missing.bin"), 100, false, "untouched", ERROR_FILE_NOT_FOUND},
        // The system would see data.bin up to the zero byte.
        {path + std::string(1, '\0') + ".other", 100, false, "untouched", 123},
    };
    for (const Case& c : cases) {
        SetLastError(0);
        std::string contents = "untouched";
        EXPECT_EQ(corvelin::ReadWholeFile(c.path, c.limit, contents), c.read) << c.limit;
        EXPECT_EQ(contents, c.contents) << c.limit;
        EXPECT_EQ(GetLastError(), c.lastError) << c.limit;
    }
}

}  // namespace
