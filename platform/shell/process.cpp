#include "platform/shell/process.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace shell {

namespace {

bool IsExecutableFile(const std::string& path)
{
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(path.c_str(), X_OK) == 0;
}

bool HasDesktop()
{
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* value = std::getenv(name);
        if (value && *value) return true;
    }
    return false;
}

// The grandchild's part: only calls that are safe between fork and exec.
[[noreturn]] void RunChild(const char* program, char* const* argv, int report)
{
    setsid();
    int null = open("/dev/null", O_RDWR);
    if (null >= 0) {
        dup2(null, STDIN_FILENO);
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
    }
    // Everything else closes, except the descriptor that reports a failed
    // exec (it closes itself on exec).
    if (report > STDERR_FILENO + 1) close_range(STDERR_FILENO + 1, static_cast<unsigned>(report) - 1, 0);
    close_range(static_cast<unsigned>(report) + 1, ~0U, 0);
    execv(program, argv);
    int error = errno;
    (void)!write(report, &error, sizeof error);
    _exit(127);
}

} // namespace

std::string FindProgram(const std::string& name)
{
    if (name.empty()) return "";
    if (name.find('/') != std::string::npos) return IsExecutableFile(name) ? name : "";
    const char* path = std::getenv("PATH");
    std::string folders = path && *path ? path : "/usr/local/bin:/usr/bin:/bin";
    std::size_t start = 0;
    for (;;) {
        std::size_t end = folders.find(':', start);
        std::string folder = folders.substr(start, end - start);
        std::string candidate = (folder.empty() ? "." : folder) + "/" + name;
        if (IsExecutableFile(candidate)) return candidate;
        if (end == std::string::npos) return "";
        start = end + 1;
    }
}

bool StartProcess(const std::vector<std::string>& arguments)
{
    if (arguments.empty()) return false;
    const std::string program = FindProgram(arguments[0]);
    if (program.empty()) return false;
    std::vector<char*> argv;
    for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) return false;
    // Two forks: the middle process ends at once and is waited for here, so
    // the program itself belongs to init and nobody has to wait for it.
    pid_t middle = fork();
    if (middle == 0) {
        close(report[0]);
        pid_t child = fork();
        if (child == 0) RunChild(program.c_str(), argv.data(), report[1]);
        _exit(child < 0 ? 1 : 0);
    }
    close(report[1]);
    if (middle < 0) {
        close(report[0]);
        return false;
    }
    int status = 0;
    while (waitpid(middle, &status, 0) < 0 && errno == EINTR) {
    }
    int error = 0;
    ssize_t got;
    while ((got = read(report[0], &error, sizeof error)) < 0 && errno == EINTR) {
    }
    close(report[0]);
    // Nothing read: the exec closed the pipe. A middle process that could
    // not fork writes nothing either; its status tells.
    return got == 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool ShellOpen(const std::string& target)
{
    if (target.empty() || !HasDesktop()) return false;
    return StartProcess({"xdg-open", target});
}

} // namespace shell
