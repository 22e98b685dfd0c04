#include "platform/ui/console_backend.h"

#include "platform/ui/console.h"
#include "platform/ui/message_loop.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <mutex>

namespace ui_detail {

namespace {

constexpr int kBarCells = 20;
constexpr char kClearLine[] = "\r\x1b[K";

std::size_t CodePoints(const std::string& text)
{
    std::size_t count = 0;
    for (unsigned char c : text)
        if ((c & 0xC0) != 0x80) ++count;
    return count;
}

// The first `limit` code points of `text`.
std::string CutToCodePoints(const std::string& text, std::size_t limit)
{
    std::size_t count = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
            if (count == limit) return text.substr(0, i);
            ++count;
        }
    }
    return text;
}

std::string BarText(const DialogView& view)
{
    int span = view.high - view.low;
    int done = span > 0 ? view.position - view.low : 0;
    std::string bar = "[";
    int filled = span > 0 ? done * kBarCells / span : 0;
    bar.append(filled, '#');
    bar.append(kBarCells - filled, '.');
    bar += "] ";
    int percent = span > 0 ? done * 100 / span : 0;
    std::string number = std::to_string(percent);
    bar.append(3 - std::min<std::size_t>(3, number.size()), ' ');
    return bar + number + "%";
}

// What signal handlers share with the rest: only lock-free atomics, a pipe
// and the saved terminal settings, so the handlers stay async-signal-safe.
int signalPipe[2] = {-1, -1};
std::atomic<int> interrupts {0};
std::atomic<bool> rawActive {false};
std::atomic<bool> lineShown {false};
termios savedTerminal;
termios rawTerminal;

void WriteAll(const char* data, std::size_t size)
{
    while (size > 0) {
        ssize_t written = write(STDERR_FILENO, data, size);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return;
        data += written;
        size -= static_cast<std::size_t>(written);
    }
}

void WriteAll(const std::string& text) { WriteAll(text.data(), text.size()); }

// Puts the terminal back as it was; safe in a signal handler.
void RestoreTerminal()
{
    if (rawActive.load()) tcsetattr(STDIN_FILENO, TCSANOW, &savedTerminal);
    if (lineShown.load()) WriteAll(kClearLine, sizeof kClearLine - 1);
}

void Notify(char what)
{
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
    lineShown.store(false);
    ::signal(signal, SIG_DFL);
    raise(signal);  // stops the program once the handler returns
    errno = saved;
}

void OnContinue(int);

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
    struct sigaction stop = Action(OnStop);
    sigaction(SIGTSTP, &stop, nullptr);
    if (rawActive.load()) tcsetattr(STDIN_FILENO, TCSANOW, &rawTerminal);
    errno = saved;
    Notify('c');  // draw the line again
}

constexpr int kHandledSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP, SIGCONT};

void AtExit()
{
    RestoreTerminal();
}

} // namespace

std::string FormatConsoleLine(const DialogView& view, int width)
{
    std::string text;
    for (const auto& part : view.texts) {
        if (part.empty()) continue;
        if (!text.empty()) text += "  ";
        text += part;
    }
    std::string head = view.title;
    std::string tail = view.hasBar ? BarText(view) : "";
    const std::string hint = view.cancelButton ? "(Esc: cancel)" : "";
    auto join = [](std::initializer_list<const std::string*> parts) {
        std::string line;
        for (const auto* part : parts) {
            if (part->empty()) continue;
            if (!line.empty()) line += "  ";
            line += *part;
        }
        return line;
    };
    std::size_t limit = width > 0 ? static_cast<std::size_t>(width) : 0;
    std::string line = join({&head, &text, &tail, &hint});
    if (CodePoints(line) <= limit) return line;
    line = join({&head, &text, &tail});
    if (CodePoints(line) <= limit) return line;
    std::size_t fixed = CodePoints(join({&head, &tail})) + 2;
    if (!text.empty() && limit >= fixed + 4) {
        std::string cut = CutToCodePoints(text, limit - fixed - 3) + "...";
        return join({&head, &cut, &tail});
    }
    return CutToCodePoints(join({&head, &tail}), limit);
}

struct ConsoleBackend::State {
    std::mutex lock;
    bool quiet = false;
    bool stderrTerminal = isatty(STDERR_FILENO) == 1;
    bool stdinUsable = true;   // false once standard input has ended
    bool signalsInstalled = false;
    bool exitHookSet = false;
    HWND dialog = nullptr;
    DWORD thread = 0;
    DialogView view;
    std::string line;
    struct sigaction previous[std::size(kHandledSignals)] {};

    void InstallSignals()
    {
        if (signalsInstalled) return;
        if (signalPipe[0] < 0 && pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
        interrupts = 0;
        for (std::size_t i = 0; i < std::size(kHandledSignals); ++i) {
            int signal = kHandledSignals[i];
            struct sigaction action = Action(signal == SIGINT    ? OnInterrupt
                                             : signal == SIGTSTP ? OnStop
                                             : signal == SIGCONT ? OnContinue
                                                                 : OnFatalSignal);
            sigaction(signal, &action, &previous[i]);
        }
        signalsInstalled = true;
        if (!exitHookSet) exitHookSet = std::atexit(AtExit) == 0;
    }

    void UninstallSignals()
    {
        if (!signalsInstalled) return;
        for (std::size_t i = 0; i < std::size(kHandledSignals); ++i)
            sigaction(kHandledSignals[i], &previous[i], nullptr);
        signalsInstalled = false;
        interrupts = 0;
    }

    bool CanTakeKeyboard() const
    {
        return !quiet && stderrTerminal && stdinUsable && view.visible && view.cancelButton &&
               isatty(STDIN_FILENO) == 1 && tcgetpgrp(STDIN_FILENO) == getpgrp();
    }

    void EnterRaw()
    {
        if (rawActive.load() || tcgetattr(STDIN_FILENO, &savedTerminal) != 0) return;
        rawTerminal = savedTerminal;
        rawTerminal.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
        rawTerminal.c_cc[VMIN] = 1;
        rawTerminal.c_cc[VTIME] = 0;
        rawActive.store(true);
        if (tcsetattr(STDIN_FILENO, TCSANOW, &rawTerminal) != 0) rawActive.store(false);
    }

    void LeaveRaw()
    {
        if (rawActive.exchange(false)) tcsetattr(STDIN_FILENO, TCSANOW, &savedTerminal);
    }

    void Draw()
    {
        bool show = !quiet && stderrTerminal && view.visible;
        if (!show) {
            Clear();
            return;
        }
        winsize size {};
        int columns = ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 ? size.ws_col : 80;
        std::string next = FormatConsoleLine(view, columns - 1);
        if (lineShown.load() && next == line) return;
        line = std::move(next);
        WriteAll("\r" + line + "\x1b[K");
        lineShown.store(true);
    }

    void Clear()
    {
        if (lineShown.exchange(false)) WriteAll(kClearLine, sizeof kClearLine - 1);
    }

    void Forget()
    {
        Clear();
        LeaveRaw();
        UninstallSignals();
        dialog = nullptr;
        view = DialogView {};
        line.clear();
    }
};

ConsoleBackend::ConsoleBackend() : state_(new State) {}

ConsoleBackend& ConsoleBackend::Instance()
{
    static ConsoleBackend* backend = new ConsoleBackend;
    return *backend;
}

void ConsoleBackend::Update(HWND dialog, DWORD thread, const DialogView& view)
{
    auto& s = *state_;
    std::lock_guard guard(s.lock);
    if (s.dialog != dialog) {
        // A second dialog takes the console only when it is shown.
        if (s.dialog && !view.visible) return;
        s.Forget();
        s.dialog = dialog;
        s.thread = thread;
    }
    s.view = view;
    if (view.cancelButton) s.InstallSignals();
    else s.UninstallSignals();
    s.Draw();
    if (s.CanTakeKeyboard()) s.EnterRaw();
    else s.LeaveRaw();
}

void ConsoleBackend::Remove(HWND dialog)
{
    auto& s = *state_;
    std::lock_guard guard(s.lock);
    if (s.dialog == dialog) s.Forget();
}

void ConsoleBackend::PrintMessage(const std::string& caption, const std::string& text)
{
    auto& s = *state_;
    std::lock_guard guard(s.lock);
    bool redraw = lineShown.load();
    s.Clear();
    WriteAll(caption + ": " + text + "\n");
    if (redraw) s.Draw();
}

void ConsoleBackend::SetQuiet(bool quiet)
{
    auto& s = *state_;
    std::lock_guard guard(s.lock);
    s.quiet = quiet;
    if (!s.dialog) return;
    s.Draw();
    if (!s.CanTakeKeyboard()) s.LeaveRaw();
}

void ConsoleBackend::AddInputFds(DWORD thread, std::vector<pollfd>& fds)
{
    auto& s = *state_;
    std::lock_guard guard(s.lock);
    if (!s.dialog || s.thread != thread) return;
    if (s.signalsInstalled) fds.push_back({signalPipe[0], POLLIN, 0});
    if (rawActive.load()) fds.push_back({STDIN_FILENO, POLLIN, 0});
}

void ConsoleBackend::HandleInput(const pollfd* fds, std::size_t count)
{
    bool cancel = false;
    bool redraw = false;
    for (std::size_t i = 0; i < count; ++i) {
        if (!fds[i].revents) continue;
        char buffer[64];
        ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
        if (fds[i].fd == STDIN_FILENO) {
            if (got <= 0) {
                // Input ended: stop watching it, or the wait would spin.
                std::lock_guard guard(state_->lock);
                state_->stdinUsable = false;
                state_->LeaveRaw();
                continue;
            }
            // A lone Escape; escape sequences of other keys arrive whole.
            if (got == 1 && buffer[0] == '\x1b') cancel = true;
            continue;
        }
        for (ssize_t k = 0; k < got; ++k) {
            if (buffer[k] == 'i') cancel = true;
            if (buffer[k] == 'c') redraw = true;
        }
    }
    HWND dialog = nullptr;
    HWND button = nullptr;
    {
        auto& s = *state_;
        std::lock_guard guard(s.lock);
        if (redraw) {
            lineShown.store(false);
            s.Draw();
        }
        dialog = s.dialog;
        button = s.view.cancelButton;
    }
    if (cancel && dialog)
        PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                     reinterpret_cast<LPARAM>(button));
}

} // namespace ui_detail

void SetConsoleQuiet(bool quiet)
{
    ui_detail::ConsoleBackend::Instance().SetQuiet(quiet);
}
