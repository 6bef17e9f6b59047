// Runs the built corvelin program (RunProgram, with its environment and deadline), for test
// programs that CMake gives its path (CORVELIN_PROGRAM_PATH).
#pragma once

#include <string>
#include <vector>

#include "tests/tools/ProgramRun.h"

namespace corvelin::test {

class CCorvelinProgram {
public:
    static SProgramRun Run(const std::vector<std::string>& args,
                           const SProgramOptions& options = {}) {
        return RunProgram(CORVELIN_PROGRAM_PATH, args, options);
    }
    static SProgramRun RunOnTerminal(const std::vector<std::string>& args,
                                     const std::string& prompt, const std::string& answer,
                                     const SProgramOptions& options = {}) {
        return RunProgramOnTerminal(CORVELIN_PROGRAM_PATH, args, prompt, answer, options);
    }
};

}  // namespace corvelin::test
