// The frame of a fuzz target: one function over one input that checks a property of the code
// under test and stops at the first check that fails.
//
//     CORVELIN_FUZZ_TARGET(registry_text) {
//         ...
//         FUZZ_CHECK(parsedAgain);
//     }
//
// The same source serves two builds. Built with CORVELIN_LIBFUZZER (clang, fuzz/run), it becomes
// the libFuzzer entry point of its own program, and a failed check aborts, so that libFuzzer keeps
// the input. Built into the replay test (g++, the normal suite), it registers itself by name, and
// a failed check throws CFuzzCheckFailure, which the replay test reports with the input's name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace corvelin::fuzz {

using FuzzEntry = void (*)(std::string_view input);

struct SFuzzTarget {
    std::string name;
    FuzzEntry entry = nullptr;
};

class CFuzzCheckFailure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Adds a target to the list the replay test walks; returns true (for a static initialiser).
bool RegisterTarget(const char* name, FuzzEntry entry);
// Every registered target, in the order of registration.
const std::vector<SFuzzTarget>& RegisteredTargets();

// Reports a failed check as the build requires (abort or CFuzzCheckFailure); never returns.
[[noreturn]] void CheckFailed(const char* condition, const char* file, int line);

}  // namespace corvelin::fuzz

#define FUZZ_CHECK(condition)                                              \
    do {                                                                   \
        if (!(condition)) {                                                \
            ::corvelin::fuzz::CheckFailed(#condition, __FILE__, __LINE__); \
        }                                                                  \
    } while (false)

#ifdef CORVELIN_LIBFUZZER
#define CORVELIN_FUZZ_ENTRY_POINT(name)                                                 \
    extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) { \
        name##FuzzEntry(std::string_view(reinterpret_cast<const char*>(data), size));   \
        return 0;                                                                       \
    }
#else
#define CORVELIN_FUZZ_ENTRY_POINT(name)                       \
    [[maybe_unused]] static const bool name##FuzzRegistered = \
        ::corvelin::fuzz::RegisterTarget(#name, &name##FuzzEntry);
#endif

// Defines the target `name` (the name of its folders under fuzz/corpus and fuzz/regressions);
// the body that follows receives the input as `std::string_view input`.
#define CORVELIN_FUZZ_TARGET(name)                       \
    static void name##FuzzEntry(std::string_view input); \
    CORVELIN_FUZZ_ENTRY_POINT(name)                      \
    static void name##FuzzEntry(std::string_view input)
