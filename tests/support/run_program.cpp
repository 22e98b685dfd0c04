/*
 * Starts programs with fork and execve, their standard streams tied to files in a temporary
 * folder, and polls until they end or overrun their time. RunOnPath finds the program and leaves
 * the rest to RunProgram, while ExecVectors only prepares the argument and environment vectors for
 * callers that start a program themselves. The remaining functions count processes through /proc
 * and give the paths compiled into the build.
 */
#include "tests/support/run_program.h"

#include "platform/shell/process.h"
#include "tests/support/temp_dir.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string_view>
#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace testing_support {

ProgramResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                         const ProgramOptions& options)
{
    TempDir capture;
    // With files instead of pipes the program cannot block on a full pipe, so nothing has to be
    // read until it has ended.
    const std::string outPath = capture / "out", errPath = capture / "err", inPath = capture / "in";
    WriteFileBytes(inPath, options.input);
    // Everything the child needs is made before the fork: between fork and
    // exec only async-signal-safe calls are allowed (other threads run).
    std::vector<char*> argv {const_cast<char*>(program.c_str())};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // The added variables replace those of the same name.
    std::vector<char*> envp;
    for (const auto& variable : options.environment) envp.push_back(const_cast<char*>(variable.c_str()));
    for (char** variable = environ; *variable; ++variable) {
        const std::string_view name(*variable, std::string_view(*variable).find('='));
        bool replaced = false;
        // The "=" makes the whole name count: an added "PATH=/x" replaces "PATH=/bin" but leaves
        // "PATHS=1" alone.
        for (const auto& added : options.environment) replaced = replaced || added.starts_with(std::string(name) + "=");
        if (!replaced) envp.push_back(*variable);
    }
    envp.push_back(nullptr);

    ProgramResult result;
    pid_t child = fork();
    if (child == 0) {
        // A session of its own: no controlling terminal, so that the
        // program finds no terminal to ask on, as under a job runner.
        setsid();
        int in = open(inPath.c_str(), O_RDONLY);
        int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // The copies at 0, 1 and 2 must exist before close_range, which closes the descriptors
        // they were made from.
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        // The program starts as from a shell, with only these three: what
        // the test holds open (its servers' sockets) is not passed on.
        close_range(3, ~0u, 0);
        // Soft and hard limit get the same value, so an ordinary program cannot raise it again.
        // The exit codes tell the failed step: 126 for a limit, 125 for the folder, 127 for
        // execve.
        for (const auto& [resource, value] : options.limits) {
            rlimit limit {value, value};
            if (setrlimit(resource, &limit) != 0) _exit(126);
        }
        if (!options.folder.empty() && chdir(options.folder.c_str()) != 0) _exit(125);
        execve(program.c_str(), argv.data(), envp.data());
        _exit(127);
    }
    if (child < 0) return result;
    // The time limit is set only after this returns, so the callback's own time does not count
    // against it.
    if (options.whileRunning) options.whileRunning(child);

    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(options.timeLimitSeconds);
    int status = 0;
    rusage usage {};
    pid_t done = 0;
    // The kill does not leave the loop: a later wait4 collects the child, and the result then
    // shows SIGKILL. Until it is collected its process id cannot be reused, so repeating the kill
    // hits no other process.
    while ((done = wait4(child, &status, WNOHANG, &usage)) == 0) {
        if (std::chrono::steady_clock::now() > limit) kill(child, SIGKILL);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (done == child) {
        if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
        if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
        result.maxResidentKb = usage.ru_maxrss;
    }
    result.out = ReadFileBytes(outPath);
    result.err = ReadFileBytes(errPath);
    return result;
}

ProgramResult RunOnPath(const std::string& name, const std::vector<std::string>& args,
                        const ProgramOptions& options)
{
    const std::string program = shell::FindProgram(name);
    if (!program.empty()) return RunProgram(program, args, options);
    ProgramResult missing;
    missing.err = name + " is not on PATH";
    return missing;
}

int ProcessesNaming(const std::string& text)
{
    int count = 0;
    std::error_code error;
    for (std::filesystem::directory_iterator entry("/proc", error), end; !error && entry != end;
         entry.increment(error)) {
        std::ifstream cmdline(entry->path() / "cmdline");
        // The kernel separates the arguments with NUL bytes, so `text` has to lie within one
        // argument. A process that ended meanwhile reads as an empty line.
        const std::string line((std::istreambuf_iterator<char>(cmdline)), std::istreambuf_iterator<char>());
        if (line.find(text) != std::string::npos) ++count;
    }
    return count;
}

std::string HostProgram()
{
#ifdef PAGESTOWER_HOST_PROGRAM
    return PAGESTOWER_HOST_PROGRAM;
#else
    return "pagestower";
#endif
}

std::string ModuleFile() { return PAGESTOWER_MODULE_FILE; }

std::string DataFolder() { return PAGESTOWER_DATA_FOLDER; }

ExecVectors::ExecVectors(const std::string& program, const std::vector<std::string>& args,
                         const std::vector<std::string>& environment)
{
    strings_.push_back(program);
    strings_.insert(strings_.end(), args.begin(), args.end());
    strings_.insert(strings_.end(), environment.begin(), environment.end());
    // Variables of the same name are kept here, unlike in RunProgram; the added ones stand first,
    // where glibc's getenv finds them.
    for (char** entry = environ; *entry; ++entry) strings_.push_back(*entry);
    const std::size_t arguments = 1 + args.size();
    // Pointers are taken only once strings_ is complete, since a growing vector moves its strings.
    // With two args, entries 0 to 2 go to argv_ and the rest to envp_.
    for (std::size_t i = 0; i < strings_.size(); ++i) (i < arguments ? argv_ : envp_).push_back(strings_[i].data());
    argv_.push_back(nullptr);
    envp_.push_back(nullptr);
}

} // namespace testing_support
