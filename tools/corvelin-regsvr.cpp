// corvelin-regsvr: registers or unregisters an in-process server library.
//
//   corvelin-regsvr LIBRARY        loads LIBRARY and calls its DllRegisterServer
//   corvelin-regsvr -u LIBRARY     loads LIBRARY and calls its DllUnregisterServer
//
// The library is loaded by its absolute path, so that a server which records where it was
// loaded from registers a path that works from any directory. Exit status: 0 on success, 1 when
// the library cannot be loaded, lacks the entry point or the entry point fails, 2 for a usage
// error.
#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/Types.h"

namespace {

constexpr int EXIT_FAILED = 1;
constexpr int EXIT_USAGE = 2;

using PFN_REGISTRATION = HRESULT (*)();

int Usage() {
    std::fputs("usage: corvelin-regsvr [-u] LIBRARY\n", stderr);
    return EXIT_USAGE;
}

std::string Absolute(const std::string& path) {
    if (path.front() == '/') {
        return path;
    }
    std::string directory(4096, '\0');
    while (getcwd(directory.data(), directory.size()) == nullptr) {
        if (errno != ERANGE) {
            return path;  // dlopen will then search for it as given
        }
        directory.resize(directory.size() * 2);
    }
    directory.resize(std::strlen(directory.c_str()));
    return directory + (directory.back() == '/' ? "" : "/") + path;
}

int Run(const char* library, bool unregister) {
    const char* entry = unregister ? "DllUnregisterServer" : "DllRegisterServer";
    void* handle = dlopen(Absolute(library).c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        std::fprintf(stderr, "corvelin-regsvr: cannot load %s: %s\n", library, dlerror());
        return EXIT_FAILED;
    }
    auto function = reinterpret_cast<PFN_REGISTRATION>(dlsym(handle, entry));
    if (function == nullptr) {
        std::fprintf(stderr, "corvelin-regsvr: %s has no %s\n", library, entry);
        dlclose(handle);
        return EXIT_FAILED;
    }
    const HRESULT hr = function();
    dlclose(handle);
    if (FAILED(hr)) {
        std::fprintf(stderr, "corvelin-regsvr: %s of %s failed: 0x%08X\n", entry, library,
                     static_cast<unsigned>(hr));
        return EXIT_FAILED;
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
