#include "platform/shell/child_process.h"

#include "platform/shell/process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>

extern char** environ;

namespace shell {
namespace {

// Descriptors are moved up past this before they are put in place, so that
// no source is overwritten by another's target.
constexpr int kFirstHighDescriptor = 64;

// Everything the child needs, made before the fork: between fork and exec
// only async-signal-safe calls are allowed (other threads run).
struct ChildSetup {
    const char* program;
    char* const* argv;
    char* const* envp;
    pid_t parent;
    int input;   // /dev/null
    int output;  // standard output and error
    const std::vector<std::pair<int, int>>* descriptors;
    int sorted[16];  // the targets, in increasing order
    std::size_t count;
};

[[noreturn]] void Fail(int report)
{
    int error = errno;
    (void)!write(report, &error, sizeof error);
    _exit(127);
}

[[noreturn]] void RunChild(const ChildSetup& setup, int report)
{
    // Its own group, so that one signal reaches all it starts; and its end
    // when the thread that started it ends (checked once more, in case that
    // happened before the call).
    setpgid(0, 0);
    if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != setup.parent) _exit(126);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);

    report = fcntl(report, F_DUPFD_CLOEXEC, kFirstHighDescriptor);
    if (report < 0) _exit(127);
    int moved[16];
    for (std::size_t i = 0; i < setup.count; ++i)
        if ((moved[i] = fcntl((*setup.descriptors)[i].second, F_DUPFD, kFirstHighDescriptor)) < 0) Fail(report);
    if (dup2(setup.input, STDIN_FILENO) < 0 || dup2(setup.output, STDOUT_FILENO) < 0 ||
        dup2(setup.output, STDERR_FILENO) < 0)
        Fail(report);
    for (std::size_t i = 0; i < setup.count; ++i)
        if (dup2(moved[i], (*setup.descriptors)[i].first) < 0) Fail(report);
    // Close all but 0-2, the targets and the report (which closes on exec).
    unsigned from = STDERR_FILENO + 1;
    for (std::size_t i = 0; i <= setup.count; ++i) {
        const unsigned to = i < setup.count ? static_cast<unsigned>(setup.sorted[i]) : ~0U;
        const unsigned keep = static_cast<unsigned>(report);
        if (from < to) {
            if (keep >= from && keep < to) {
                if (from < keep) close_range(from, keep - 1, 0);
                if (keep + 1 < to) close_range(keep + 1, to - 1, 0);
            } else {
                close_range(from, to - 1, 0);
            }
        }
        if (i < setup.count) from = to + 1;
    }
    execve(setup.program, setup.argv, setup.envp);
    Fail(report);
}

// Waits for the report of the exec: 0 when it succeeded (the pipe closed
// on exec), else the child's errno.
int ExecError(int report)
{
    int error = 0;
    ssize_t got;
    while ((got = read(report, &error, sizeof error)) < 0 && errno == EINTR) {
    }
    return got > 0 ? error : 0;
}

} // namespace

std::unique_ptr<ChildProcess> ChildProcess::Start(const std::vector<std::string>& arguments, const Options& options,
                                                  std::string& error)
{
    const std::string program = arguments.empty() ? std::string() : FindProgram(arguments[0]);
    if (program.empty()) {
        error = (arguments.empty() ? std::string("nothing") : arguments[0]) + " is not an executable program";
        return nullptr;
    }
    if (options.descriptors.size() > std::size(ChildSetup {}.sorted)) {
        error = "too many descriptors for a child";
        return nullptr;
    }
    std::vector<char*> argv;
    for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    std::vector<char*> envp;
    for (const auto& variable : options.environment) envp.push_back(const_cast<char*>(variable.c_str()));
    for (char** variable = environ; *variable; ++variable) {
        const std::string_view name(*variable, std::string_view(*variable).find('='));
        const auto same = [&](const std::string& added) { return added.size() > name.size() && added.compare(0, name.size(), name) == 0 && added[name.size()] == '='; };
        if (std::none_of(options.environment.begin(), options.environment.end(), same)) envp.push_back(*variable);
    }
    envp.push_back(nullptr);

    ChildSetup setup {program.c_str(), argv.data(), envp.data(), getpid(), -1, -1, &options.descriptors, {}, 0};
    for (const auto& [target, source] : options.descriptors) setup.sorted[setup.count++] = target;
    std::sort(setup.sorted, setup.sorted + setup.count);
    setup.input = open("/dev/null", O_RDONLY | O_CLOEXEC);
    setup.output = options.outputFile.empty()
        ? open("/dev/null", O_WRONLY | O_CLOEXEC)
        : open(options.outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    // What the child starts and leaves behind when it ends is handed to this
    // process, not to init, so that Kill can wait until the group is gone.
    static const bool subreaper = prctl(PR_SET_CHILD_SUBREAPER, 1) == 0;
    (void)subreaper;
    int report[2] = {-1, -1};
    const bool ready = setup.input >= 0 && setup.output >= 0 && pipe2(report, O_CLOEXEC) == 0;
    pid_t pid = ready ? fork() : -1;
    if (pid == 0) RunChild(setup, report[1]);
    const int forkError = errno;
    for (int fd : {setup.input, setup.output, report[1]})
        if (fd >= 0) close(fd);
    if (pid < 0) {
        if (report[0] >= 0) close(report[0]);
        error = std::string("cannot start ") + program + ": " + std::strerror(forkError);
        return nullptr;
    }
    std::unique_ptr<ChildProcess> child(new ChildProcess(pid));
    const int execError = ExecError(report[0]);
    close(report[0]);
    if (execError != 0) {
        error = "cannot run " + program + ": " + std::strerror(execError);
        return nullptr;  // the child has exited; the destructor waits for it
    }
    return child;
}

ChildProcess::~ChildProcess() { Kill(); }

bool ChildProcess::Ended(std::string* how)
{
    if (!reaped_) {
        // Looked at without reaping first, so that the group is killed
        // while its number cannot yet name another.
        siginfo_t info {};
        int result;
        while ((result = waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT)) < 0 &&
               errno == EINTR) {
        }
        if (result == 0 && info.si_pid == pid_) Kill();
    }
    if (reaped_ && how) {
        *how = WIFSIGNALED(status_) ? "killed by signal " + std::to_string(WTERMSIG(status_))
                                    : "exit status " + std::to_string(WEXITSTATUS(status_));
    }
    return reaped_;
}

void ChildProcess::Kill()
{
    if (reaped_) return;
    // The whole group: what the child started may still run when the child
    // itself has ended.
    kill(-pid_, SIGKILL);
    kill(pid_, SIGKILL);
    while (waitpid(pid_, &status_, 0) < 0 && errno == EINTR) {
    }
    reaped_ = true;
    // The group's other members, orphaned and so this process's children
    // (Start), are gone only once reaped: until then they may still run.
    while (waitpid(-pid_, nullptr, 0) > 0 || errno == EINTR) {
    }
}

} // namespace shell
