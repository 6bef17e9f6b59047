/*
 * Collects fuzz targets in one list shared by registration and lookup, and reports a failed check
 * as "file:line: check failed: condition".
 */
#include "fuzz/FuzzTarget.h"

#include <cstdio>
#include <cstdlib>

namespace corvelin::fuzz {

namespace {

std::vector<SFuzzTarget>& Targets() {
    // Constructed on the first call, so static initialisers in other source files can register
    // targets whatever order they run in.
    static std::vector<SFuzzTarget> targets;
    return targets;
}

}  // namespace

bool RegisterTarget(const char* name, FuzzEntry entry) {
    Targets().push_back({name, entry});
    return true;
}

const std::vector<SFuzzTarget>& RegisteredTargets() {
    return Targets();
}

void CheckFailed(const char* condition, const char* file, int line) {
    const std::string message =
        std::string(file) + ":" + std::to_string(line) + ": check failed: " + condition;
#ifdef CORVELIN_LIBFUZZER
    std::fprintf(stderr, "%s\n", message.c_str());
    std::abort();
#else
    throw CFuzzCheckFailure(message);
#endif
}

}  // namespace corvelin::fuzz
