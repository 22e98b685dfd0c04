// A program run on a real terminal: a tmux server of its own, for tests
// that type keys and read the screen as a user would.
#pragma once

#include "tests/support/temp_dir.h"

#include <string>
#include <vector>

namespace testing_support {

class TerminalSession {
public:
    // Starts `program` with `args` in `folder` on a terminal of `columns` x
    // `rows`, with the test's environment and the "NAME=value" entries of
    // `environment`. The program's screen stays readable after it ends.
    TerminalSession(const std::string& program, const std::vector<std::string>& args, const std::string& folder,
                    const std::vector<std::string>& environment = {}, int columns = 100, int rows = 30);
    // Ends the tmux server and the program with it.
    ~TerminalSession();
    TerminalSession(const TerminalSession&) = delete;
    TerminalSession& operator=(const TerminalSession&) = delete;

    // Keys by tmux's names ("Tab", "BTab", "Enter", "Escape", "Space", "C-u").
    void SendKeys(const std::vector<std::string>& keys);
    // Text typed as it stands, escape sequences included.
    void Type(const std::string& text);
    // The screen with the lines scrolled off it, wrapped lines joined; with
    // `codes`, with its display codes.
    std::string Screen(bool codes = false);
    // Waits until the screen shows `text`; false after ten seconds.
    bool WaitFor(const std::string& text);
    // Waits for the program to end and returns its exit status (128 plus
    // the signal's number when a signal ended it); -1 when it has not ended
    // within ten seconds.
    int WaitForExit();

private:
    std::string Tmux(std::vector<std::string> args);

    TempDir dir_;
    std::string tmux_;
    std::string socket_;
};

} // namespace testing_support
