// Runs a built program of the project as a shell would, and what it printed.
//
// The child starts a session of its own (setsid), so it has no controlling terminal unless the
// run gives it one: a password prompt can then only fail, never wait for a person. It inherits
// the environment (the test's private registry among it) less CORVELIN_PASSWORD, plus the
// variables the call names. Every run has a deadline; a child that outlives it is killed.
#pragma once

#include <chrono>
#include <string>
#include <utility>
#include <vector>

namespace corvelin::test {

struct SProgramRun {
    int exitCode = -1;  // -1 when it was killed or did not exit normally
    std::string out;
    std::string err;
};

struct SProgramOptions {
    std::vector<std::pair<std::string, std::string>> environment;  // set in the child
    std::string workingDirectory;                                  // empty: the test's own
    std::string input;  // standard input (a file holding it); empty: /dev/null
    std::chrono::seconds deadline{60};
};

// Options that set one environment variable.
inline SProgramOptions WithVariable(std::string name, std::string value) {
    SProgramOptions options;
    options.environment.emplace_back(std::move(name), std::move(value));
    return options;
}

// Runs program (a path) with args; standard input is options.input (empty: /dev/null).
SProgramRun RunProgram(const std::string& program, const std::vector<std::string>& args,
                       const SProgramOptions& options = {});

// Runs program with args on a new pseudo-terminal (its standard input, output and error):
// whenever the terminal's output so far ends with prompt, writes answer and a line end as a
// person would type them. exitCode as RunProgram; out holds everything the terminal showed.
SProgramRun RunProgramOnTerminal(const std::string& program, const std::vector<std::string>& args,
                                 const std::string& prompt, const std::string& answer,
                                 const SProgramOptions& options = {});

}  // namespace corvelin::test
