// The console backend: draws the visible dialog on the terminal (standard
// error). A modeless dialog is one line with its title, step text and bar;
// the Escape key and Ctrl-C are its Cancel command. A modal dialog takes the
// terminal's alternate screen, drawn whole (console_form.h): its keys and
// mouse clicks become window messages for the control with the focus, and
// Ctrl-C is its Cancel command. Not for the system's code.
//
// Terminal handling lives here and in console_terminal.h only. While a
// dialog with a Cancel button is shown, standard input is a terminal and
// the program runs in the foreground, the terminal is switched to reading
// keys one by one without echo; it is restored when the dialog is hidden or destroyed, at exit, and
// before the program ends or stops by a signal. Ctrl-C keeps raising SIGINT:
// while a cancelable dialog exists the first one presses Cancel and a
// second one ends the program as SIGINT normally does. When standard error
// is not a terminal nothing is drawn and the keyboard is left alone. A
// modal dialog is shown only where it can be answered: standard input and
// standard error are terminals and the program runs in the foreground.
#pragma once

#include "platform/ui/console_form.h"
#include "platform/ui/console_line.h"
#include "platform/ui/ui_types.h"

#include <poll.h>

#include <string>
#include <vector>

namespace ui_detail {

struct ConsoleInput;

class ConsoleBackend {
public:
    static ConsoleBackend& Instance();

    // A dialog of thread `thread` was made or changed (called on its thread).
    void Update(HWND dialog, DWORD thread, const DialogView& view);
    // The same for a modal dialog, drawn whole while `visible`.
    void UpdateModal(HWND dialog, DWORD thread, bool visible, const FormView& form);
    // A dialog is being destroyed (called on its thread).
    void Remove(HWND dialog);
    // Prints a message box's text, keeping the drawn line below it.
    void PrintMessage(const std::string& caption, const std::string& text);
    void SetQuiet(bool quiet);
    // Whether a modal dialog can be shown and answered on the terminal.
    bool CanShowModal();
    // Whether a modal dialog has the terminal now.
    bool ShowingModal();
    // The modal dialog drawn on top, else the one on the status line; null
    // when none is shown.
    HWND ForegroundDialog();
    // Prints a modal dialog that cannot be shown (PrintForm) on standard
    // output.
    void PrintDialog(const FormView& form);

    // What a waiting thread must also watch: console input for its dialog.
    // Appends to `fds`.
    void AddInputFds(DWORD thread, std::vector<pollfd>& fds);
    // Handles what `fds` (from AddInputFds, after poll) report.
    void HandleInput(const pollfd* fds, std::size_t count);

    // Whether a modeless dialog made now would be drawn (not quiet, and
    // standard error a terminal).
    bool DrawsStatusLine();
    // A step without a dialog starts or stops taking Ctrl-C as a cancel
    // (ConsoleInterrupts); while one does, the signal handlers stay.
    void WatchInterrupts(bool watch);

private:
    ConsoleBackend();
    void HandleModalInput(const ConsoleInput& input);
    struct State;
    State* state_;  // kept for the whole run: threads may draw while the program exits
};

} // namespace ui_detail
