// Runs a program of the build (the pagestower host) the way a user would,
// capturing what it prints and its exit status.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace testing_support {

struct ProgramResult {
    int exitCode = -1;        // the exit status; -1 when it did not exit normally
    int signal = 0;           // the signal that ended it, 0 when it exited
    std::string out;          // standard output
    std::string err;          // standard error
    long maxResidentKb = 0;   // the most memory it held at once (getrusage)
};

struct ProgramOptions {
    // Limits set in the child before the program starts (setrlimit), such
    // as {RLIMIT_AS, bytes} or {RLIMIT_FSIZE, bytes}.
    std::vector<std::pair<int, rlim_t>> limits;
    // Variables added to the program's environment, "NAME=value".
    std::vector<std::string> environment;
    // Runs on the calling thread while the program runs, given its process
    // id (to send it a signal once a server has seen its request); the
    // program is waited for after it returns.
    std::function<void(pid_t)> whileRunning;
    // The program is killed when it runs longer: a hang fails the test
    // instead of stalling the suite.
    int timeLimitSeconds = 60;
    // The folder it runs in; the test's own when empty.
    std::string folder;
    // What it reads on standard input.
    std::string input;
};

// Runs `program` with `args` in a session of its own (no controlling
// terminal), standard input from `options.input`.
ProgramResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                         const ProgramOptions& options = {});

// Runs the program `name`, looked up on PATH; when there is none, the
// result's exitCode is -1 and its `err` says so.
ProgramResult RunOnPath(const std::string& name, const std::vector<std::string>& args,
                        const ProgramOptions& options = {});

// How many processes have `text` in their command line (Chromium's each
// name their profile folder, made in the run's TMPDIR).
int ProcessesNaming(const std::string& text);

// The path of the pagestower program of this build.
std::string HostProgram();

// The path of the module of this build (libzopagestow.so).
std::string ModuleFile();

// The folder of this build's data (the help topics), where the module finds
// it relative to its own file.
std::string DataFolder();

// What exec takes to start `program` with `args`: its argument vector and
// an environment of `environment` ("NAME=value") before the caller's own,
// for tests that start and hold a program themselves (posix_spawn).
class ExecVectors {
public:
    ExecVectors(const std::string& program, const std::vector<std::string>& args,
                const std::vector<std::string>& environment);
    char** Argv() { return argv_.data(); }
    char** Envp() { return envp_.data(); }

private:
    std::vector<std::string> strings_;
    std::vector<char*> argv_;
    std::vector<char*> envp_;
};

} // namespace testing_support
