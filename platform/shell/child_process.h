// A helper program that lives no longer than the work it does for this one
// (the browser the live engine drives): it runs in a process group of its
// own, is sent SIGKILL by the kernel when the thread that started it ends
// (the program exiting, crashing or being killed included), and is killed
// with its whole group when its ChildProcess is destroyed.
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace shell {

class ChildProcess {
public:
    struct Options {
        // Descriptors the child gets: {its number there, the caller's
        // descriptor}. Every other descriptor but 0, 1 and 2 is closed.
        std::vector<std::pair<int, int>> descriptors;
        // Where its standard output and error go (created or truncated);
        // /dev/null when empty. Its standard input is /dev/null.
        std::string outputFile;
        // Variables ("NAME=value") set in its environment, the caller's of
        // the same names replaced; the rest of the caller's stay.
        std::vector<std::string> environment;
    };

    // Starts `arguments[0]` (a path, or a name found on PATH) with the
    // arguments as they are and the caller's environment (with the
    // options' variables). Null, with the
    // reason in `error`, when it cannot be started (no such program, the
    // exec failed). The thread that calls this must outlive the child: its
    // end ends the child.
    static std::unique_ptr<ChildProcess> Start(const std::vector<std::string>& arguments, const Options& options,
                                               std::string& error);

    // Kills the child's group and waits for it (Kill).
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t Pid() const { return pid_; }

    // True once the child has ended, with how in `how` ("exit status 1",
    // "killed by signal 11"); never blocks.
    bool Ended(std::string* how = nullptr);

    // Sends SIGKILL to the child's process group (the child and whatever
    // it started that stayed in it) and waits for the child and for every
    // member of the group that this process reaps (its descendants are
    // handed to it when their parents end: it is their subreaper).
    void Kill();

private:
    explicit ChildProcess(pid_t pid) : pid_(pid) {}

    pid_t pid_;
    bool reaped_ = false;
    int status_ = 0;
};

} // namespace shell
