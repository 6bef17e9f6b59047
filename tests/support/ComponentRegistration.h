// Registers the built component (libcorvelin.so) into the registry that CORVELIN_REGISTRY names,
// with the registration tool, as an installer would. For test programs that the CMake function
// corvelin_registers_component gives the paths of both (CORVELIN_MODULE_PATH, REGSVR_PATH).
#pragma once

#include <sys/wait.h>

#include <cstdlib>
#include <string>

#if !defined(CORVELIN_MODULE_PATH) || !defined(REGSVR_PATH)
#error "the test program needs corvelin_registers_component in its CMakeLists.txt"
#endif

namespace corvelin::test {

// False when the tool cannot run or fails.
inline bool RegisterComponent() {
    const std::string command =
        std::string(REGSVR_PATH) + " " + CORVELIN_MODULE_PATH + " >/dev/null";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace corvelin::test
