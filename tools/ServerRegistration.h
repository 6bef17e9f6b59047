// Registers or unregisters an in-process server library: loads it by its absolute path and calls
// its DllRegisterServer or DllUnregisterServer. Shared by corvelin-regsvr and `corvelin register`.
#pragma once

#include <string>

#include "platform/Types.h"

namespace corvelin::tools {

struct SRegistrationResult {
    enum class EOutcome { Done, CannotLoad, NoEntryPoint, EntryPointFailed };
    EOutcome outcome = EOutcome::Done;
    std::string entryPoint;  // "DllRegisterServer" or "DllUnregisterServer"
    std::string loadError;   // dlerror's text, for CannotLoad
    HRESULT result = S_OK;   // the entry point's result
};

// The library is loaded by its absolute path (relative ones are taken from the working
// directory), so that a server which records where it was loaded from registers a path that
// works from any directory.
SRegistrationResult RunRegistration(const std::string& library, bool unregister);

// An absolute form of path: as it is when it begins with "/", else joined to the working
// directory (as given when that cannot be read).
std::string AbsolutePath(const std::string& path);

}  // namespace corvelin::tools
