// Runs a program of the build (the pagestower host) the way a user would,
// capturing what it prints and its exit status.
#pragma once

#include <string>
#include <vector>

namespace testing_support {

struct ProgramResult {
    int exitCode = -1;     // the exit status; -1 when it did not exit normally
    std::string out;       // standard output
    std::string err;       // standard error
};

// Runs `program` with `args`, standard input from /dev/null.
ProgramResult RunProgram(const std::string& program, const std::vector<std::string>& args);

// The path of the pagestower program of this build.
std::string HostProgram();

} // namespace testing_support
