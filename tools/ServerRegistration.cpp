#include "tools/ServerRegistration.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace corvelin::tools {

namespace {

using PFN_REGISTRATION = HRESULT (*)();

}  // namespace

std::string AbsolutePath(const std::string& path) {
    if (path.empty() || path.front() == '/') {
        return path;
    }
    std::string directory(4096, '\0');
    while (getcwd(directory.data(), directory.size()) == nullptr) {
        if (errno != ERANGE) {
            return path;  // dlopen will then search for it as given
        }
        // ERANGE means the path did not fit, so the buffer grows from 4096 to 8192 and so on.
        directory.resize(directory.size() * 2);
    }
    directory.resize(std::strlen(directory.c_str()));
    return directory + (directory.back() == '/' ? "" : "/") + path;
}

SRegistrationResult RunRegistration(const std::string& library, bool unregister) {
    SRegistrationResult result;
    result.entryPoint = unregister ? "DllUnregisterServer" : "DllRegisterServer";
    // Never unloaded: the program ends soon after, and what the library keeps in its statics
    // (its runtime's per-thread records among them) stays reachable until then.
    void* handle = dlopen(AbsolutePath(library).c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (handle == nullptr) {
        result.outcome = SRegistrationResult::EOutcome::CannotLoad;
        result.loadError = dlerror();
        return result;
    }
    auto function = reinterpret_cast<PFN_REGISTRATION>(dlsym(handle, result.entryPoint.c_str()));
    if (function == nullptr) {
        result.outcome = SRegistrationResult::EOutcome::NoEntryPoint;
    } else {
        result.result = function();
        if (FAILED(result.result)) {
            result.outcome = SRegistrationResult::EOutcome::EntryPointFailed;
        }
    }
    dlclose(handle);
    return result;
}

}  // namespace corvelin::tools
