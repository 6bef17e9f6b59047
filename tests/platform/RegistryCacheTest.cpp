#include "platform/RegistryCache.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace reg = corvelin::registry;

namespace {

constexpr const char* PATH = "/registry";
constexpr const char* VERSION_ONE = "[K]\n@ = \"one\"\n";
constexpr const char* VERSION_TWO = "[K]\n@ = \"two\"\n";  // the same size as VERSION_ONE

timespec At(double seconds) {
    const auto whole = static_cast<time_t>(seconds);
    return timespec{whole, static_cast<long>((seconds - static_cast<double>(whole)) * 1e9)};
}

// An in-memory registry file with a settable stamp, and the clock, for one cache.
struct SFakeFile {
    bool exists = true;
    bool unreadable = false;
    std::string text = VERSION_ONE;
    reg::SRegistryStamp stamp;
    timespec now{};
    int reads = 0;

    SFakeFile() {
        stamp.m_inode = 7;
        stamp.m_size = static_cast<off_t>(text.size());
    }
    void Rewrite(const std::string& newText, bool newStamp) {
        text = newText;
        stamp.m_size = static_cast<off_t>(text.size());
        if (newStamp) {
            ++stamp.m_changed.tv_nsec;
        }
    }
    HRESULT Stat(reg::SRegistryStamp* out) const {
        if (unreadable) {
            return REGDB_E_READREGDB;
        }
        *out = stamp;
        return exists ? S_OK : S_FALSE;
    }
};

std::unique_ptr<reg::CRegistryCache> CacheOver(SFakeFile& file) {
    return std::make_unique<reg::CRegistryCache>(reg::CRegistryCache::SFileAccess{
        [&file](const std::string&, reg::SRegistryStamp* stamp) { return file.Stat(stamp); },
        [&file](const std::string&, std::string* text, reg::SRegistryStamp* stamp) {
            ++file.reads;
            *text = file.exists ? file.text : "";
            return file.Stat(stamp);
        },
        [&file] { return file.now; }});
}

std::string DefaultOfK(const std::shared_ptr<const reg::CRegistryTree>& tree) {
    std::string data;
    return tree != nullptr && tree->QueryValue("K", "", &data) ? data : "(absent)";
}

// --- When a kept parse may be reused ---

// The file is first looked up at `firstLook` (modified at `modified`), then rewritten (or not)
// and looked up again at `secondLook`.
struct SReuseCase {
    const char* name;
    double modified;
    double firstLook;
    bool newBytes;
    bool newStamp;
    double secondLook;
    bool expectRead;  // the second lookup had to read the file
    const char* expectValue;
};

void PrintTo(const SReuseCase& c, std::ostream* out) {
    *out << c.name;
}

class RegistryCacheReuseTest : public ::testing::TestWithParam<SReuseCase> {};

TEST_P(RegistryCacheReuseTest, SecondLookupSeesTheFileAsItIs) {
    const SReuseCase& c = GetParam();
    SFakeFile file;
    file.stamp.m_modified = At(c.modified);
    const auto cache = CacheOver(file);

    file.now = At(c.firstLook);
    std::shared_ptr<const reg::CRegistryTree> first;
    ASSERT_EQ(cache->Current(PATH, &first), S_OK);
    ASSERT_EQ(DefaultOfK(first), "one");
    if (c.newBytes || c.newStamp) {
        file.Rewrite(c.newBytes ? VERSION_TWO : VERSION_ONE, c.newStamp);
    }
    file.reads = 0;
    file.now = At(c.secondLook);
    std::shared_ptr<const reg::CRegistryTree> second;
    ASSERT_EQ(cache->Current(PATH, &second), S_OK);
    EXPECT_EQ(file.reads, c.expectRead ? 1 : 0);
    EXPECT_EQ(DefaultOfK(second), c.expectValue);
    // Equal bytes always come back as the very same parse.
    EXPECT_EQ(second == first, !c.newBytes);
    EXPECT_EQ(DefaultOfK(first), "one");  // a snapshot handed out never changes
}

INSTANTIATE_TEST_SUITE_P(
    Stamps, RegistryCacheReuseTest,
    ::testing::Values(
        SReuseCase{"SettledAndUnchangedIsNotRead", 100, 200, false, false, 300, false, "one"},
        SReuseCase{"SettledWithNewStampIsRead", 100, 200, true, true, 300, true, "two"},
        SReuseCase{"NewStampSameBytesKeepsTheParse", 100, 200, false, true, 300, true, "one"},
        // A rewrite within the same tick of the file system's clock leaves the stamp as it was.
        SReuseCase{"SameSecondRewriteIsSeen", 100.2, 100.4, true, false, 100.6, true, "two"},
        SReuseCase{"SameSecondUnchangedKeepsTheParse", 100.2, 100.4, false, false, 100.6, true,
                   "one"},
        // Two-second stamps (FAT) put a rewrite 1.9 s later under the same stamp.
        SReuseCase{"CoarseStampRewriteIsSeen", 100, 101.9, true, false, 103, true, "two"}),
    [](const ::testing::TestParamInfo<SReuseCase>& row) { return row.param.name; });

TEST(RegistryCacheTest, BytesConfirmedLaterLetTheStampSuffice) {
    SFakeFile file;
    file.stamp.m_modified = At(100);
    const auto cache = CacheOver(file);
    std::shared_ptr<const reg::CRegistryTree> tree;
    for (const double look : {100.5, 101.0, 103.0, 104.0, 105.0}) {
        file.now = At(look);
        ASSERT_EQ(cache->Current(PATH, &tree), S_OK) << look;
    }
    // Read at 100.5 and 101.0 (too close to the stamp) and at 103.0, which confirmed the bytes
    // late enough; 104.0 and 105.0 trust the stamp.
    EXPECT_EQ(file.reads, 3);
}

// --- Missing, damaged and other files ---

TEST(RegistryCacheTest, FollowsTheFileThroughDamageAbsenceAndRepair) {
    SFakeFile file;
    file.stamp.m_modified = At(100);
    file.now = At(200);
    const auto cache = CacheOver(file);
    std::shared_ptr<const reg::CRegistryTree> tree;
    ASSERT_EQ(cache->Current(PATH, &tree), S_OK);

    file.Rewrite("[K]\n@ = damaged\n", true);
    EXPECT_EQ(cache->Current(PATH, &tree), REGDB_E_READREGDB);
    EXPECT_EQ(tree, nullptr);

    file.exists = false;
    ASSERT_EQ(cache->Current(PATH, &tree), S_OK);
    ASSERT_NE(tree, nullptr);
    EXPECT_TRUE(tree->IsEmpty());

    file.exists = true;
    file.unreadable = true;
    EXPECT_EQ(cache->Current(PATH, &tree), REGDB_E_READREGDB);
    EXPECT_EQ(tree, nullptr);

    file.unreadable = false;
    file.Rewrite(VERSION_TWO, true);
    ASSERT_EQ(cache->Current(PATH, &tree), S_OK);
    EXPECT_EQ(DefaultOfK(tree), "two");
}

TEST(RegistryCacheTest, ForgetAndAnotherPathBothReadAgain) {
    SFakeFile file;
    file.stamp.m_modified = At(100);
    file.now = At(200);
    const auto cache = CacheOver(file);
    std::shared_ptr<const reg::CRegistryTree> tree;
    ASSERT_EQ(cache->Current(PATH, &tree), S_OK);
    ASSERT_EQ(cache->Current(PATH, &tree), S_OK);
    EXPECT_EQ(file.reads, 1);
    cache->Forget();
    ASSERT_EQ(cache->Current(PATH, &tree), S_OK);
    EXPECT_EQ(file.reads, 2);
    ASSERT_EQ(cache->Current("/other/registry", &tree), S_OK);
    EXPECT_EQ(file.reads, 3);
}

}  // namespace
