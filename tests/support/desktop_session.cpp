/*
 * Runs a private X display for a test and drives it through xdotool. The constructor starts Xvfb,
 * learns its display number over a pipe, then starts the window manager if there is one;
 * Environment passes that display to the programs run here. Searches, input and geometry go
 * through Run, which returns xdotool's output, and the waits repeat such a call until it gives the
 * wanted answer. The destructor ends both processes. If Xvfb cannot start, the object still
 * exists, with problem_ set.
 */
#include "tests/support/desktop_session.h"

#include "platform/shell/process.h"
#include "tests/support/eventually.h"
#include "tests/support/run_program.h"
#include "tests/support/test_server.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sstream>

extern char** environ;

namespace testing_support {

namespace {

// Starts `program` with `args` and the extra "NAME=value" entries, its
// output dropped; `keep` stays open in it (all else above 2 closes on exec).
pid_t StartInBackground(const std::string& program, const std::vector<std::string>& args,
                        const std::vector<std::string>& environment, int keep = -1)
{
    // Both arrays are built before fork: in a process with threads the child may do little more
    // than system calls until execve, and allocating there could deadlock.
    std::vector<char*> argv {const_cast<char*>(program.c_str())};
    for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    // The extra entries go first, so that a lookup that stops at the first match finds this
    // DISPLAY and not an inherited one.
    for (const auto& entry : environment) envp.push_back(const_cast<char*>(entry.c_str()));
    for (char** entry = environ; *entry; ++entry) envp.push_back(*entry);
    envp.push_back(nullptr);
    pid_t child = fork();
    if (child != 0) return child;
    int null = open("/dev/null", O_RDWR);
    for (int fd : {0, 1, 2}) dup2(null, fd);
    if (keep >= 0) fcntl(keep, F_SETFD, 0);
    execve(program.c_str(), argv.data(), envp.data());
    // _exit skips the exit handlers and buffered output copied from the parent, which exit would
    // run a second time.
    _exit(127);
}

void Stop(pid_t& process)
{
    // A pid of -1 must not reach kill, where it means every process that may be signalled. The
    // reset below makes a second Stop do nothing, as when the constructor has already stopped the
    // server.
    if (process <= 0) return;
    kill(process, SIGTERM);
    waitpid(process, nullptr, 0);
    process = -1;
}

} // namespace

DesktopSession::DesktopSession()
{
    const std::string server = shell::FindProgram("Xvfb");
    if (server.empty()) {
        problem_ = "Xvfb is not installed (scripts/install-deps.sh installs it)";
        return;
    }
    int ready[2];
    if (pipe2(ready, O_CLOEXEC) != 0) {
        problem_ = "no pipe for Xvfb";
        return;
    }
    // Xvfb writes the display number it took once it accepts clients.
    server_ = StartInBackground(server,
                                {"-displayfd", std::to_string(ready[1]), "-screen", "0", "1280x800x24", "-nolisten",
                                 "tcp", "-noreset"},
                                {}, ready[1]);
    // With the parent's write end closed, a server that dies early ends the pipe: poll returns
    // without waiting out its ten seconds, read gives 0 and display_ stays empty.
    close(ready[1]);
    pollfd wait {ready[0], POLLIN, 0};
    char number[16] = {};
    if (poll(&wait, 1, 10000) == 1 && read(ready[0], number, sizeof number - 1) > 0) {
        // "99\n" gives ":99". Without a leading digit just ":" is left, which the size check below
        // treats as a failure.
        const std::string digits(number);
        display_ = ":" + digits.substr(0, digits.find_first_not_of("0123456789"));
    }
    close(ready[0]);
    if (display_.size() < 2) {
        problem_ = "Xvfb did not start";
        Stop(server_);
        return;
    }
    const std::string manager = shell::FindProgram("metacity");
    if (!manager.empty()) {
        // Environment() is built from display_, so this has to come after the number is read.
        // Without a manager the session still counts as available.
        windowManager_ = StartInBackground(manager, {"--sm-disable"}, Environment());
        // Ready once it answers for the active window.
        ProgramOptions options;
        options.environment = Environment();
        Eventually([&] {
            return RunOnPath("xdotool", {"getactivewindow"}, options).err.find("claims not to support") ==
                   std::string::npos;
        });
    }
}

DesktopSession::~DesktopSession()
{
    // The manager is a client of the server, so it ends first, while its display is still there.
    Stop(windowManager_);
    Stop(server_);
}

std::vector<std::string> DesktopSession::Environment() const
{
    return {"DISPLAY=" + display_, "WAYLAND_DISPLAY=", "GSETTINGS_BACKEND=memory", "NO_AT_BRIDGE=1",
            "LSAN_OPTIONS=suppressions=" + SourceDir() + "/tests/support/desktop_leaks.supp:print_suppressions=0"};
}

std::string DesktopSession::Run(const std::vector<std::string>& xdotool)
{
    ProgramOptions options;
    options.environment = Environment();
    return RunOnPath("xdotool", xdotool, options).out;
}

std::string DesktopSession::WaitForWindow(const std::string& title, const std::vector<std::string>& besides)
{
    std::string window;
    Eventually([&] {
        std::istringstream found(Run({"search", "--onlyvisible", "--name", "^" + title + "$"}));
        while (found >> window)
            if (std::find(besides.begin(), besides.end(), window) == besides.end()) return true;
        // window may still hold the last id read, one of besides; without this a timeout would
        // return it.
        window.clear();
        return false;
    });
    return window;
}

bool DesktopSession::WaitForNoWindow(const std::string& title)
{
    return Eventually([&] { return Run({"search", "--onlyvisible", "--name", "^" + title + "$"}).empty(); });
}

bool DesktopSession::WaitUntilClosed(const std::string& window)
{
    return Eventually([&] {
        // The empty pattern matches any title, and ids are compared as text, so window must be an
        // id as WaitForWindow returns it.
        std::istringstream shown(Run({"search", "--onlyvisible", "--name", ""}));
        for (std::string id; shown >> id;)
            if (id == window) return false;
        return true;
    });
}

WindowGeometry DesktopSession::Geometry(const std::string& window)
{
    WindowGeometry geometry;
    std::istringstream shell(Run({"getwindowgeometry", "--shell", window}));
    for (std::string line; std::getline(shell, line);) {
        // For the line "WIDTH=640" this gives 640 when asked for "WIDTH=" and -1 for the other
        // names, so a line sets at most one field; a field without a line stays 0.
        const auto value = [&](const std::string& name) {
            return line.rfind(name, 0) == 0 ? std::atoi(line.c_str() + name.size()) : -1;
        };
        if (int v = value("X="); v >= 0) geometry.x = v;
        if (int v = value("Y="); v >= 0) geometry.y = v;
        if (int v = value("WIDTH="); v >= 0) geometry.width = v;
        if (int v = value("HEIGHT="); v >= 0) geometry.height = v;
    }
    return geometry;
}

void DesktopSession::Keys(const std::vector<std::string>& keys)
{
    std::vector<std::string> args {"key", "--delay", "40"};
    args.insert(args.end(), keys.begin(), keys.end());
    Run(args);
}

void DesktopSession::Type(const std::string& text) { Run({"type", "--delay", "8", text}); }

void DesktopSession::Click(const std::string& window, int x, int y)
{
    Run({"mousemove", "--window", window, std::to_string(x), std::to_string(y), "click", "1"});
}

void DesktopSession::ScrollDown(const std::string& window, int x, int y)
{
    // In X, button 5 is one step of the wheel downwards.
    Run({"mousemove", "--window", window, std::to_string(x), std::to_string(y), "click", "5"});
}

void DesktopSession::Activate(const std::string& window) { Run({"windowactivate", "--sync", window}); }

std::string DesktopSession::Screenshot(const std::string& window, const std::string& name)
{
    // The folder has to exist before import writes the picture into it.
    std::filesystem::create_directories(ArtifactsFolder());
    const std::string path = ArtifactsFolder() + "/" + name + ".png";
    ProgramOptions options;
    options.environment = Environment();
    if (RunOnPath("import", {"-window", window, "-frame", path}, options).exitCode != 0) return "";
    return path;
}

std::string DesktopSession::ArtifactsFolder() { return PAGESTOWER_TEST_ARTIFACTS "/desktop"; }

} // namespace testing_support
