#include "platform/ui/console_backend.h"

#include "platform/com/text.h"
#include "platform/shell/file_calls.h"
#include "platform/ui/console.h"
#include "platform/ui/console_keys.h"
#include "platform/ui/message_loop.h"
#include "platform/ui/thread.h"
#include "platform/ui/window.h"
#include "platform/ui/window_object.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace ui_detail {

namespace {

constexpr int kBarCells = 20;
constexpr char kClearLine[] = "\r\x1b[K";
// A modal dialog takes the alternate screen and the left mouse button (SGR
// reports); leaving gives back the screen, the mouse and the cursor.
constexpr char kEnterFormScreen[] = "\x1b[?1049h\x1b[?1000h\x1b[?1006h";
constexpr char kLeaveFormScreen[] = "\x1b[?1000l\x1b[?1006l\x1b[?25h\x1b[?1049l";

std::size_t CodePoints(const std::string& text) { return Utf8Length(text); }

std::string CutToCodePoints(const std::string& text, std::size_t limit)
{
    return std::string(Utf8Prefix(text, limit));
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
std::atomic<bool> formScreen {false};
termios savedTerminal;
termios rawTerminal;

// What is drawn goes to standard error; a terminal that stops taking it
// (closed, hung up) loses it. Safe in a signal handler, as the shell's
// write loop is.
void WriteAll(const char* data, std::size_t size) { (void)shell::WriteAll(STDERR_FILENO, data, size); }

void WriteAll(const std::string& text) { WriteAll(text.data(), text.size()); }

// Puts the terminal back as it was; safe in a signal handler.
void RestoreTerminal()
{
    if (formScreen.load()) WriteAll(kLeaveFormScreen, sizeof kLeaveFormScreen - 1);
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
    if (formScreen.load()) WriteAll(kEnterFormScreen, sizeof kEnterFormScreen - 1);
    errno = saved;
    Notify('c');  // draw the line or the dialog again
}

void OnResize(int)
{
    Notify('c');
}

constexpr int kHandledSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP, SIGCONT, SIGWINCH};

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

    // Modal dialogs shown, the last one on top: it has the screen and the keys.
    struct Form {
        HWND dialog = nullptr;
        DWORD thread = 0;
        FormView form;
    };
    std::vector<Form> forms;
    FormPicture picture;       // the top one as last drawn, for the mouse
    std::string frame;         // what was last written for it
    std::string pendingInput;  // the start of a key sequence cut by a read
    std::vector<std::string> heldMessages;  // message boxes printed once the screen is back

    bool TerminalAnswers() const
    {
        return stderrTerminal && stdinUsable && isatty(STDIN_FILENO) == 1 &&
               tcgetpgrp(STDIN_FILENO) == getpgrp();
    }

    void InstallSignals()
    {
        if (signalsInstalled) return;
        if (signalPipe[0] < 0 && pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
        interrupts = 0;
        for (std::size_t i = 0; i < std::size(kHandledSignals); ++i) {
            int signal = kHandledSignals[i];
            struct sigaction action = Action(signal == SIGINT     ? OnInterrupt
                                             : signal == SIGTSTP  ? OnStop
                                             : signal == SIGCONT  ? OnContinue
                                             : signal == SIGWINCH ? OnResize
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
        return !quiet && view.visible && view.cancelButton && TerminalAnswers();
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
        if (formScreen.load()) return;  // the line waits below the dialog's screen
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
        dialog = nullptr;
        view = DialogView {};
        line.clear();
    }

    void EnterFormScreen()
    {
        if (formScreen.load()) return;
        Clear();
        WriteAll(kEnterFormScreen, sizeof kEnterFormScreen - 1);
        formScreen.store(true);
        frame.clear();
    }

    void LeaveFormScreen()
    {
        if (!formScreen.exchange(false)) return;
        WriteAll(kLeaveFormScreen, sizeof kLeaveFormScreen - 1);
        frame.clear();
        picture = FormPicture {};
        for (const auto& message : heldMessages) WriteAll(message);
        heldMessages.clear();
    }

    // Draws the top modal dialog whole; on its own thread the controls
    // learn the size they were drawn at (their client rectangles).
    void DrawForm(DWORD caller)
    {
        const Form& top = forms.back();
        winsize size {};
        bool known = ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0;
        FormPicture next = ui_detail::DrawForm(top.form, known ? size.ws_col : 80, known ? size.ws_row : 24);
        std::string text = "\x1b[?25l\x1b[H";
        for (std::size_t i = 0; i < next.lines.size(); ++i)
            text += next.lines[i] + (i + 1 < next.lines.size() ? "\x1b[K\r\n" : "\x1b[K\x1b[J");
        if (next.caretRow >= 0)
            text += "\x1b[" + std::to_string(next.caretRow + 1) + ";" + std::to_string(next.caretColumn + 1) +
                    "H\x1b[?25h";
        picture = std::move(next);
        if (caller == top.thread)
            for (const auto& hit : picture.hits) NoteDrawnSize(hit.handle, hit.width, hit.height);
        if (text == frame) return;
        frame = std::move(text);
        WriteAll(frame);
    }

    // Brings the terminal to what the dialogs now need: the top modal
    // dialog's screen or the status line, keys read one by one while either
    // can take them, and the signal handlers while either can be cancelled.
    void Settle(DWORD caller)
    {
        bool modal = !forms.empty();
        if (modal || (dialog && view.cancelButton)) InstallSignals();
        else UninstallSignals();
        if (modal) {
            EnterFormScreen();
            DrawForm(caller);
        } else {
            LeaveFormScreen();
            Draw();
        }
        if (modal ? TerminalAnswers() : CanTakeKeyboard()) EnterRaw();
        else LeaveRaw();
    }

    const FormHit* HitAt(int row, int column) const
    {
        for (const auto& hit : picture.hits)
            if (row >= hit.row && row < hit.row + hit.height && column >= hit.column &&
                column < hit.column + hit.width)
                return &hit;
        return nullptr;
    }

    const FormHit* HitOf(HWND window) const
    {
        for (const auto& hit : picture.hits)
            if (hit.handle == window) return &hit;
        return nullptr;
    }
};

ConsoleBackend::ConsoleBackend() : state_(new State) {}

ConsoleBackend& ConsoleBackend::Instance()
{
    static ConsoleBackend* backend = new ConsoleBackend;
    return *backend;
}

void ConsoleBackend::UpdateModal(HWND dialog, DWORD thread, bool visible, const FormView& form)
{
    DWORD caller = GetCurrentThreadId();
    auto& s = *state_;
    std::lock_guard guard(s.lock);
    auto shown = std::find_if(s.forms.begin(), s.forms.end(), [&](const auto& f) { return f.dialog == dialog; });
    if (!visible) {
        if (shown == s.forms.end()) return;
        s.forms.erase(shown);
    } else if (shown == s.forms.end()) {
        s.forms.push_back(State::Form {dialog, thread, form});
    } else {
        shown->form = form;
    }
    s.Settle(caller);
}

void ConsoleBackend::Update(HWND dialog, DWORD thread, const DialogView& view)
{
    DWORD caller = GetCurrentThreadId();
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
    s.Settle(caller);
}

void ConsoleBackend::Remove(HWND dialog)
{
    DWORD caller = GetCurrentThreadId();
    auto& s = *state_;
    std::lock_guard guard(s.lock);
    auto form = std::find_if(s.forms.begin(), s.forms.end(), [&](const auto& f) { return f.dialog == dialog; });
    if (form != s.forms.end()) s.forms.erase(form);
    else if (s.dialog == dialog) s.Forget();
    else return;
    s.Settle(caller);
}

void ConsoleBackend::PrintMessage(const std::string& caption, const std::string& text)
{
    auto& s = *state_;
    std::lock_guard guard(s.lock);
    if (formScreen.load()) {
        s.heldMessages.push_back(caption + ": " + text + "\n");
        return;
    }
    bool redraw = lineShown.load();
    s.Clear();
    WriteAll(caption + ": " + text + "\n");
    if (redraw) s.Draw();
}

bool ConsoleBackend::CanShowModal()
{
    auto& s = *state_;
    std::lock_guard guard(s.lock);
    return s.TerminalAnswers();
}

bool ConsoleBackend::ShowingModal()
{
    auto& s = *state_;
    std::lock_guard guard(s.lock);
    return !s.forms.empty();
}

HWND ConsoleBackend::ForegroundDialog()
{
    auto& s = *state_;
    std::lock_guard guard(s.lock);
    return s.forms.empty() ? s.dialog : s.forms.back().dialog;
}

void ConsoleBackend::PrintDialog(const FormView& form)
{
    std::fputs(PrintForm(form, 80).c_str(), stdout);
    std::fflush(stdout);
}

void ConsoleBackend::SetQuiet(bool quiet)
{
    DWORD caller = GetCurrentThreadId();
    auto& s = *state_;
    std::lock_guard guard(s.lock);
    s.quiet = quiet;
    if (s.dialog || !s.forms.empty()) s.Settle(caller);
}

void ConsoleBackend::AddInputFds(DWORD thread, std::vector<pollfd>& fds)
{
    auto& s = *state_;
    std::lock_guard guard(s.lock);
    if (!s.forms.empty()) {
        if (s.forms.back().thread != thread) return;
        if (s.signalsInstalled) fds.push_back({signalPipe[0], POLLIN, 0});
        if (rawActive.load()) fds.push_back({STDIN_FILENO, POLLIN, 0});
        return;
    }
    if (!s.dialog || s.thread != thread) return;
    if (s.signalsInstalled) fds.push_back({signalPipe[0], POLLIN, 0});
    if (rawActive.load()) fds.push_back({STDIN_FILENO, POLLIN, 0});
}

// What one wait brought: the bytes the terminal sent, and what the signal
// handlers reported through their pipe.
struct ConsoleInput {
    std::string keys;
    bool ended = false;        // standard input has ended
    bool interrupted = false;  // Ctrl-C
    bool redraw = false;       // continued after a stop, or resized
};

namespace {

ConsoleInput ReadConsoleInput(const pollfd* fds, std::size_t count)
{
    ConsoleInput input;
    for (std::size_t i = 0; i < count; ++i) {
        if (!fds[i].revents) continue;
        char buffer[256];
        ssize_t got;
        while ((got = read(fds[i].fd, buffer, sizeof buffer)) < 0 && errno == EINTR) {
        }
        if (fds[i].fd == STDIN_FILENO) {
            if (got <= 0) input.ended = true;
            else input.keys.append(buffer, static_cast<std::size_t>(got));
            continue;
        }
        for (ssize_t k = 0; k < got; ++k) {
            if (buffer[k] == 'i') input.interrupted = true;
            if (buffer[k] == 'c') input.redraw = true;
        }
    }
    return input;
}

} // namespace

void ConsoleBackend::HandleInput(const pollfd* fds, std::size_t count)
{
    auto& s = *state_;
    ConsoleInput input = ReadConsoleInput(fds, count);
    if (input.ended) {
        // Input ended: stop watching it, or the wait would spin.
        std::lock_guard guard(s.lock);
        s.stdinUsable = false;
        s.LeaveRaw();
    }
    {
        std::unique_lock guard(s.lock);
        if (!s.forms.empty()) {
            guard.unlock();
            HandleModalInput(input);
            return;
        }
    }
    // A lone Escape; escape sequences of other keys arrive whole.
    bool cancel = input.interrupted || input.keys == "\x1b";
    HWND dialog = nullptr;
    HWND button = nullptr;
    {
        std::lock_guard guard(s.lock);
        if (input.redraw) {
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

void ConsoleBackend::HandleModalInput(const ConsoleInput& input)
{
    auto& s = *state_;
    std::vector<TerminalInput> inputs;
    HWND dialog = nullptr;
    {
        std::lock_guard guard(s.lock);
        if (s.forms.empty()) return;
        dialog = s.forms.back().dialog;
        inputs = DecodeTerminalInput(s.pendingInput, input.keys);
        if (input.redraw) {
            s.frame.clear();
            s.DrawForm(GetCurrentThreadId());
        }
    }
    // Keys go to the dialog, which hands each to the control that has the
    // focus when it comes to it; clicks go to the control under the pointer,
    // and a release to the control that holds the capture.
    for (const auto& key : inputs) {
        switch (key.kind) {
        case TerminalInput::Kind::Char:
            PostMessageA(dialog, WM_CHAR, key.character, 0);
            break;
        case TerminalInput::Kind::Key:
            PostMessageA(dialog, WM_KEYDOWN, key.key, key.shift ? KF_SHIFT : 0);
            break;
        case TerminalInput::Kind::MouseDown:
        case TerminalInput::Kind::MouseUp: {
            bool down = key.kind == TerminalInput::Kind::MouseDown;
            HWND capture = down ? nullptr : GetCapture();
            HWND target = nullptr;
            int x = -1, y = -1;
            {
                std::lock_guard guard(s.lock);
                const FormHit* hit = capture ? s.HitOf(capture) : s.HitAt(key.row, key.column);
                target = capture ? capture : hit ? hit->handle : nullptr;
                if (hit) {
                    x = key.column - hit->column;
                    y = key.row - hit->row;
                }
            }
            if (target)
                PostMessageA(target, down ? WM_LBUTTONDOWN : WM_LBUTTONUP, 0,
                             MAKELPARAM(static_cast<unsigned>(x), static_cast<unsigned>(y)));
            break;
        }
        }
    }
    // Ctrl-C cancels; so does the end of the input: nobody is left to answer.
    if (input.interrupted || input.ended)
        PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                     reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDCANCEL)));
}

} // namespace ui_detail

void SetConsoleQuiet(bool quiet)
{
    ui_detail::ConsoleBackend::Instance().SetQuiet(quiet);
}
