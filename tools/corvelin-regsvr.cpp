// corvelin-regsvr: registers or unregisters an in-process server library.
//
//   corvelin-regsvr LIBRARY        loads LIBRARY and calls its DllRegisterServer
//   corvelin-regsvr -u LIBRARY     loads LIBRARY and calls its DllUnregisterServer
//
// The library is loaded by its absolute path, so that a server which records where it was
// loaded from registers a path that works from any directory. Exit status: 0 on success, 1 when
// the library cannot be loaded, lacks the entry point or the entry point fails, 2 for a usage
// error.
#include <cstdio>
#include <cstring>

#include "tools/ServerRegistration.h"

namespace {

constexpr int EXIT_FAILED = 1;
constexpr int EXIT_USAGE = 2;

using corvelin::tools::SRegistrationResult;

int Usage() {
    std::fputs("usage: corvelin-regsvr [-u] LIBRARY\n", stderr);
    return EXIT_USAGE;
}

int Run(const char* library, bool unregister) {
    const SRegistrationResult result = corvelin::tools::RunRegistration(library, unregister);
    switch (result.outcome) {
        case SRegistrationResult::EOutcome::CannotLoad:
            std::fprintf(stderr, "corvelin-regsvr: cannot load %s: %s\n", library,
                         result.loadError.c_str());
            return EXIT_FAILED;
        case SRegistrationResult::EOutcome::NoEntryPoint:
            std::fprintf(stderr, "corvelin-regsvr: %s has no %s\n", library,
                         result.entryPoint.c_str());
            return EXIT_FAILED;
        case SRegistrationResult::EOutcome::EntryPointFailed:
            std::fprintf(stderr, "corvelin-regsvr: %s of %s failed: 0x%08X\n",
                         result.entryPoint.c_str(), library, static_cast<unsigned>(result.result));
            return EXIT_FAILED;
        case SRegistrationResult::EOutcome::Done:
            break;
    }
    std::printf("%s %s\n", unregister ? "unregistered" : "registered", library);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const bool unregister = argc == 3 && std::strcmp(argv[1], "-u") == 0;
    if ((argc != 2 && !unregister) || argv[argc - 1][0] == '\0' ||
        (argc == 2 && argv[1][0] == '-')) {
        return Usage();
    }
    return Run(argv[argc - 1], unregister);
}
