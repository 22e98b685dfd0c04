// The terminal under the console backend: what is written to it (standard
// error), its keyboard mode (standard input) and the signal handlers that
// put it back. A modal dialog needs a screen and a keyboard: standard error
// and standard input where they are terminals, else the process's
// controlling terminal (/dev/tty), as line editors do, so that a dialog
// still asks when the output goes to a pipe. Not for the system's code.
//
// The terminal is one per process, and so is this state. The backend calls
// these under its lock; the signal handlers share only lock-free atomics, a
// pipe and the saved terminal settings with them, so that they stay
// async-signal-safe. They restore the terminal before the program ends or
// stops by a signal, and at exit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace ui_detail {

// Writes all of `text` to standard error; what a terminal that stops
// taking it (closed, hung up) refuses is lost.
void WriteTerminal(const char* text, std::size_t size);
void WriteTerminal(const std::string& text);

// Where a modal dialog is drawn and its keys read: standard error and
// standard input when they are terminals, else the controlling terminal;
// -1 when there is none (no terminal, or a process of its own session).
int ScreenFd();
int KeyboardFd();

// Writes all of `text` to the modal dialog's screen.
void WriteScreen(const std::string& text);

// The status line, drawn over and over in place at the cursor.
void ShowStatusLine(const std::string& line);
// Erases the status line when it is shown.
void ClearStatusLine();
bool StatusLineShown();
// The terminal no longer shows the line (a stop, a resize): the next
// ShowStatusLine draws it whatever it was.
void ForgetStatusLine();

// The alternate screen a modal dialog takes, with the left mouse button
// reported; leaving gives back the screen, the mouse and the cursor. The
// status line waits below it.
bool InAlternateScreen();
void EnterAlternateScreen();
// False when the screen was not taken.
bool LeaveAlternateScreen();

// Keys read one by one without echo from the keyboard; LeaveRawKeyboard
// puts back the settings EnterRawKeyboard found. Either does nothing when
// there is nothing to do or there is no keyboard.
void EnterRawKeyboard();
void LeaveRawKeyboard();
bool RawKeyboard();

// The handlers of Ctrl-C (the first one reported, a second one ends the
// program as SIGINT does), of stops and continues (the terminal restored
// and taken again), of resizes and of the signals that end the program
// (the terminal restored first). Installing also restores the terminal at
// exit. Install is false when the handlers' pipe cannot be made.
bool InstallSignalHandlers();
// Puts back the handlers found when they were installed.
void UninstallSignalHandlers();
bool SignalHandlersInstalled();
// What the handlers report, one byte each: 'i' for Ctrl-C, 'c' when the
// terminal must be drawn again (continued, resized). Non-blocking.
int SignalReportFd();
// How many Ctrl-C the handlers have had since the program started.
std::uint64_t InterruptsSoFar();

} // namespace ui_detail
