/*
 * Drives a program inside a detached tmux session by running one short tmux command per action.
 * Each command names the same private socket, which keeps the session apart from a tmux the user
 * may have running. Keys go in with send-keys, the screen comes back through capture-pane, and
 * both waits poll until a deadline.
 */
#include "tests/support/terminal_session.h"

#include "platform/shell/process.h"
#include "tests/support/run_program.h"

#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace testing_support {

namespace {

constexpr auto kPatience = std::chrono::seconds(10);

} // namespace

// The socket's path is built from dir_, which therefore has to be declared before socket_.
TerminalSession::TerminalSession(const std::string& program, const std::vector<std::string>& args,
                                 const std::string& folder, const std::vector<std::string>& environment,
                                 int columns, int rows)
    : tmux_(shell::FindProgram("tmux")), socket_(dir_ / "socket")
{
    if (tmux_.empty()) throw std::runtime_error("tmux is not installed (scripts/install-deps.sh installs it)");
    // remain-on-exit keeps the pane, with its screen and exit status, after the program ends;
    // without the status line the program gets all the rows.
    WriteFileBytes(dir_ / "tmux.conf", "set -g remain-on-exit on\nset -g status off\n");
    std::vector<std::string> start {"-f", dir_ / "tmux.conf", "new-session", "-d", "-s", "test",
                                    "-x", std::to_string(columns), "-y", std::to_string(rows), "-c", folder};
    for (const auto& entry : environment) {
        start.push_back("-e");
        start.push_back(entry);
    }
    // Ends tmux's own options, so that a dash in the program's arguments is not read as one.
    start.push_back("--");
    start.push_back(program);
    start.insert(start.end(), args.begin(), args.end());
    Tmux(start);
}

TerminalSession::~TerminalSession()
{
    // Runs before the members go, while the socket in dir_ still exists to reach the server.
    Tmux({"kill-server"});
}

std::string TerminalSession::Tmux(std::vector<std::string> args)
{
    args.insert(args.begin(), {"-S", socket_});
    return RunProgram(tmux_, args).out;
}

void TerminalSession::SendKeys(const std::vector<std::string>& keys)
{
    std::vector<std::string> args {"send-keys", "-t", "test"};
    args.insert(args.end(), keys.begin(), keys.end());
    Tmux(args);
}

void TerminalSession::Type(const std::string& text)
{
    // With -l the text is not looked up as key names: "Enter" types five letters.
    Tmux({"send-keys", "-t", "test", "-l", text});
}

std::string TerminalSession::Screen(bool codes)
{
    if (codes) return Tmux({"capture-pane", "-p", "-J", "-S", "-", "-e", "-t", "test"});
    return Tmux({"capture-pane", "-p", "-J", "-S", "-", "-t", "test"});
}

// Lines scrolled off count as well, so text printed earlier matches at once; wait for something
// new after sending keys.
bool TerminalSession::WaitFor(const std::string& text)
{
    auto limit = std::chrono::steady_clock::now() + kPatience;
    while (Screen().find(text) == std::string::npos) {
        if (std::chrono::steady_clock::now() > limit) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

int TerminalSession::WaitForExit()
{
    // Asked once, before the loop; the answer ends in a newline, which is cut off to form the
    // /proc path.
    const std::string pid = Tmux({"display-message", "-p", "-t", "test", "#{pane_pid}"});
    const std::string stat = "/proc/" + pid.substr(0, pid.find('\n')) + "/stat";
    auto limit = std::chrono::steady_clock::now() + kPatience;
    for (;;) {
        std::string state = Tmux({"display-message", "-p", "-t", "test",
                                  "#{pane_dead}:#{pane_dead_status}:#{pane_dead_signal}"});
        std::string dead, status, signal;
        std::istringstream fields(state);
        std::getline(fields, dead, ':');
        std::getline(fields, status, ':');
        std::getline(fields, signal);
        // An exit with 3 reads "1:3:" and gives 3; an end by signal 9 reads "1::9" and gives 137.
        if (dead == "1" && !status.empty()) return std::atoi(status.c_str());
        if (dead == "1" && !signal.empty()) return 128 + std::atoi(signal.c_str());
        // tmux may miss the end of its child (a SIGCHLD that arrives while
        // it closes the pane's terminal); the kernel keeps the status of a
        // process nobody has waited for in the last field of its stat.
        std::string line = ReadFileBytes(stat);
        // The command name stands in parentheses and may itself hold spaces or ")", so the state
        // is looked for after the last one. Z marks a process that has ended but is not yet
        // reaped.
        std::size_t end = line.rfind(')');
        if (end != std::string::npos && line.compare(end + 1, 3, " Z ") == 0) {
            std::size_t last = line.find_last_not_of(" \n");
            std::size_t from = line.rfind(' ', last);
            int code = std::atoi(line.c_str() + from + 1);
            // The field is encoded as a wait status: 256 means exit status 1, and 9 means signal
            // 9, returned as 137.
            return WIFEXITED(code) ? WEXITSTATUS(code) : 128 + WTERMSIG(code);
        }
        if (std::chrono::steady_clock::now() > limit) return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

} // namespace testing_support
