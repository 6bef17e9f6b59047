// Runs a program for a test and takes what it printed, with a deadline.
#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace corvelin::test {

struct SChildRun {
    int exitCode = -1;  // -1 when it could not start, was killed, or did not exit normally
    std::string out;
};

// Runs argv[0] (a path) with the arguments, input on its standard input and its standard error
// discarded. A child still running at the deadline is killed.
SChildRun RunChild(const std::vector<std::string>& argv, const std::string& input = "",
                   std::chrono::seconds deadline = std::chrono::seconds(60));

}  // namespace corvelin::test
