// Runs every fuzz target over its committed seeds and its kept findings, as an ordinary test:
// a finding that comes back fails here, under g++ and without libFuzzer.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "fuzz/FuzzTarget.h"

namespace corvelin::fuzz {

// Found by argument-dependent lookup, so ctest lists targets by name.
void PrintTo(const SFuzzTarget& target, std::ostream* out) {
    *out << target.name;
}

}  // namespace corvelin::fuzz

namespace {

namespace fs = std::filesystem;
using corvelin::fuzz::SFuzzTarget;

const fs::path FUZZ_DIR = CORVELIN_FUZZ_DIR;

// The files of one target's folder below `kind` ("corpus" or "regressions"), in name order.
std::vector<fs::path> InputsOf(const std::string& kind, const std::string& target) {
    std::vector<fs::path> files;
    const fs::path folder = FUZZ_DIR / kind / target;
    if (fs::is_directory(folder)) {
        for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
            if (entry.is_regular_file() && entry.path().filename().string().front() != '.') {
                files.push_back(entry.path());
            }
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class FuzzReplay : public ::testing::TestWithParam<SFuzzTarget> {};

TEST_P(FuzzReplay, SeedsAndKeptFindingsHoldTheProperty) {
    const SFuzzTarget& target = GetParam();
    const std::vector<fs::path> seeds = InputsOf("corpus", target.name);
    EXPECT_FALSE(seeds.empty()) << "no seeds in fuzz/corpus/" << target.name;
    std::vector<fs::path> inputs = seeds;
    const std::vector<fs::path> findings = InputsOf("regressions", target.name);
    inputs.insert(inputs.end(), findings.begin(), findings.end());
    for (const fs::path& path : inputs) {
        const std::string input = ReadAll(path);
        try {
            target.entry(input);
        } catch (const std::exception& failure) {
            ADD_FAILURE() << fs::relative(path, FUZZ_DIR).string() << ": " << failure.what();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Targets, FuzzReplay,
                         ::testing::ValuesIn(corvelin::fuzz::RegisteredTargets()),
                         [](const ::testing::TestParamInfo<SFuzzTarget>& row) {
                             return row.param.name;
                         });

// A folder whose target was renamed or removed would otherwise be skipped without a word.
TEST(FuzzReplayFolders, EveryFolderNamesATarget) {
    std::set<std::string> names;
    for (const SFuzzTarget& target : corvelin::fuzz::RegisteredTargets()) {
        names.insert(target.name);
    }
    for (const char* kind : {"corpus", "regressions"}) {
        if (!fs::is_directory(FUZZ_DIR / kind)) {
            continue;
        }
        for (const fs::directory_entry& entry : fs::directory_iterator(FUZZ_DIR / kind)) {
            EXPECT_TRUE(names.count(entry.path().filename().string()) == 1)
                << kind << "/" << entry.path().filename().string() << " belongs to no target";
        }
    }
}

}  // namespace
