/*
 * Holds the terminal modes of the process: the status line, the alternate screen and the raw
 * keyboard. Each mode has an atomic flag that tells RestoreTerminal what to undo when a signal
 * handler or an exit hook calls it. Ctrl-C, continue and resize are reported as single bytes
 * through a pipe, so that the reaction to them can run outside the handler. InstallSignalHandlers
 * makes that pipe before it sets any handler, and UninstallSignalHandlers puts back the actions
 * found then.
 */
#include "platform/ui/console_terminal.h"

#include "platform/shell/file_calls.h"

#include <fcntl.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <iterator>

namespace ui_detail {

namespace {

constexpr char kClearLine[] = "\r\x1b[K";
constexpr char kEnterAlternateScreen[] = "\x1b[?1049h\x1b[?1000h\x1b[?1006h";
constexpr char kLeaveAlternateScreen[] = "\x1b[?1000l\x1b[?1006l\x1b[?25h\x1b[?1049l";

// What the signal handlers share with the rest.
int signalPipe[2] = {-1, -1};
// Set to zero on each install and uninstall, while interruptsSoFar below keeps counting through
// both.
std::atomic<int> interrupts {0};
std::atomic<std::uint64_t> interruptsSoFar {0};
std::atomic<bool> rawActive {false};
std::atomic<bool> lineShown {false};
std::atomic<bool> alternateScreen {false};
termios savedTerminal;
termios rawTerminal;

// The modal dialog's screen and keyboard, once known (-2 before).
std::atomic<int> screenFd {-2};
std::atomic<int> keyboardFd {-2};

// Only the backend's calls (under its lock) touch these.
constexpr int kHandledSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP, SIGCONT, SIGWINCH};
struct sigaction previousActions[std::size(kHandledSignals)] {};
bool handlersInstalled = false;
bool exitHookSet = false;

// N includes the closing NUL, which must not reach the terminal. The size is known at compile
// time, so a signal handler can call this without building a string.
template <std::size_t N>
void WriteLiteral(const char (&text)[N])
{
    WriteTerminal(text, N - 1);
}

// Reads screenFd directly, because ScreenFd may have to open the terminal, which does not belong
// in a handler. The descriptor must therefore be resolved before the first call.
template <std::size_t N>
void WriteScreenLiteral(const char (&text)[N])
{
    (void)shell::WriteAll(screenFd.load(), text, N - 1);
}

// The controlling terminal, opened once; -1 when there is none.
int ControllingTerminal()
{
    // The static keeps the result, a failure included, so the open is tried once. O_CLOEXEC keeps
    // the descriptor out of programs started later.
    static const int fd = open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY);
    return fd;
}

// `fd` when it is a terminal, else the controlling terminal.
int TerminalFor(int fd) { return isatty(fd) == 1 ? fd : ControllingTerminal(); }

// Puts the terminal back as it was; safe in a signal handler.
void RestoreTerminal()
{
    // The alternate screen goes first, so that a line erase after it acts on the normal screen.
    // The flags stay set here: OnContinue reads them to take the modes again.
    if (alternateScreen.load()) WriteScreenLiteral(kLeaveAlternateScreen);
    if (rawActive.load()) tcsetattr(keyboardFd.load(), TCSANOW, &savedTerminal);
    if (lineShown.load()) WriteLiteral(kClearLine);
}

void Notify(char what)
{
    // A handler can run between a failed call and the check of its errno, so the value is put
    // back. The pipe is non-blocking: when it is full the byte is dropped and the handler does not
    // hang.
    int saved = errno;
    (void)!write(signalPipe[1], &what, 1);
    errno = saved;
}

// Restores the terminal, then lets the signal do what it does by default.
void OnFatalSignal(int signal)
{
    RestoreTerminal();
    ::signal(signal, SIG_DFL);
    raise(signal);  // delivered when the handler returns
}

void OnInterrupt(int signal)
{
    interruptsSoFar.fetch_add(1);
    // fetch_add returns the old count: the first Ctrl-C gives 1 and is reported, the second gives
    // 2 and ends the program.
    if (interrupts.fetch_add(1) + 1 >= 2) {
        OnFatalSignal(signal);
        return;
    }
    Notify('i');
}

void OnStop(int signal)
{
    int saved = errno;
    RestoreTerminal();
    // The line was just erased, so it counts as not shown until ShowStatusLine draws it again.
    lineShown.store(false);
    ::signal(signal, SIG_DFL);
    raise(signal);  // stops the program once the handler returns
    errno = saved;
}

struct sigaction Action(void (*handler)(int))
{
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    return action;
}

void OnContinue(int)
{
    int saved = errno;
    // OnStop set SIGTSTP to its default so that the stop would happen. Without this the next
    // Ctrl-Z would stop the program with the terminal still in its changed modes.
    struct sigaction stop = Action(OnStop);
    sigaction(SIGTSTP, &stop, nullptr);
    if (rawActive.load()) tcsetattr(keyboardFd.load(), TCSANOW, &rawTerminal);
    if (alternateScreen.load()) WriteScreenLiteral(kEnterAlternateScreen);
    errno = saved;
    Notify('c');  // draw the line or the dialog again
}

void OnResize(int)
{
    Notify('c');
}

void AtExit()
{
    RestoreTerminal();
}

} // namespace

// Safe in a signal handler, as the shell's write loop is.
void WriteTerminal(const char* text, std::size_t size) { (void)shell::WriteAll(STDERR_FILENO, text, size); }

void WriteTerminal(const std::string& text) { WriteTerminal(text.data(), text.size()); }

int ScreenFd()
{
    if (screenFd.load() == -2) screenFd.store(TerminalFor(STDERR_FILENO));
    return screenFd.load();
}

int KeyboardFd()
{
    if (keyboardFd.load() == -2) keyboardFd.store(TerminalFor(STDIN_FILENO));
    return keyboardFd.load();
}

void WriteScreen(const std::string& text) { (void)shell::WriteAll(ScreenFd(), text.data(), text.size()); }

void ShowStatusLine(const std::string& line)
{
    // The new text overwrites the old from the first column, and the erase after it removes what
    // is left of a longer old line.
    WriteTerminal("\r" + line + "\x1b[K");
    lineShown.store(true);
}

void ClearStatusLine()
{
    if (lineShown.exchange(false)) WriteLiteral(kClearLine);
}

bool StatusLineShown() { return lineShown.load(); }

void ForgetStatusLine() { lineShown.store(false); }

bool InAlternateScreen() { return alternateScreen.load(); }

void EnterAlternateScreen()
{
    if (alternateScreen.load()) return;
    ClearStatusLine();
    // Called for its effect: it fills in screenFd, which WriteScreenLiteral and the handlers only
    // read.
    ScreenFd();
    WriteScreenLiteral(kEnterAlternateScreen);
    alternateScreen.store(true);
}

bool LeaveAlternateScreen()
{
    if (!alternateScreen.exchange(false)) return false;
    WriteScreenLiteral(kLeaveAlternateScreen);
    return true;
}

void EnterRawKeyboard()
{
    if (rawActive.load() || KeyboardFd() < 0 || tcgetattr(KeyboardFd(), &savedTerminal) != 0) return;
    rawTerminal = savedTerminal;
    // Without ICANON the keys arrive before Enter is pressed. ISIG is left alone, so Ctrl-C still
    // comes as SIGINT and Ctrl-Z as SIGTSTP. VMIN 1 with VTIME 0 makes a blocking read wait for at
    // least one byte.
    rawTerminal.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    rawTerminal.c_cc[VMIN] = 1;
    rawTerminal.c_cc[VTIME] = 0;
    // Raised before the settings change, so that a signal in between still restores them, and
    // lowered again when the change fails. savedTerminal is already filled by then.
    rawActive.store(true);
    if (tcsetattr(KeyboardFd(), TCSANOW, &rawTerminal) != 0) rawActive.store(false);
}

void LeaveRawKeyboard()
{
    if (rawActive.exchange(false)) tcsetattr(KeyboardFd(), TCSANOW, &savedTerminal);
}

bool RawKeyboard() { return rawActive.load(); }

bool InstallSignalHandlers()
{
    if (handlersInstalled) return true;
    // The pipe outlives UninstallSignalHandlers and is used again by a later install, so
    // SignalReportFd keeps giving the same descriptor.
    if (signalPipe[0] < 0 && pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return false;
    interrupts = 0;
    for (std::size_t i = 0; i < std::size(kHandledSignals); ++i) {
        int signal = kHandledSignals[i];
        struct sigaction action = Action(signal == SIGINT     ? OnInterrupt
                                         : signal == SIGTSTP  ? OnStop
                                         : signal == SIGCONT  ? OnContinue
                                         : signal == SIGWINCH ? OnResize
                                                              : OnFatalSignal);
        sigaction(signal, &action, &previousActions[i]);
    }
    handlersInstalled = true;
    // The program may end by quick_exit (host/main.cpp): both hooks.
    if (!exitHookSet) {
        // Registered exit hooks cannot be taken back, so exitHookSet keeps a later install from
        // adding them twice.
        std::atexit(AtExit);
        std::at_quick_exit(AtExit);
        exitHookSet = true;
    }
    return true;
}

void UninstallSignalHandlers()
{
    if (!handlersInstalled) return;
    for (std::size_t i = 0; i < std::size(kHandledSignals); ++i)
        sigaction(kHandledSignals[i], &previousActions[i], nullptr);
    handlersInstalled = false;
    interrupts = 0;
}

bool SignalHandlersInstalled() { return handlersInstalled; }

int SignalReportFd() { return signalPipe[0]; }

std::uint64_t InterruptsSoFar() { return interruptsSoFar.load(); }

} // namespace ui_detail
