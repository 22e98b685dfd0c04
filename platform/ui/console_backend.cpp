#include "platform/ui/console_backend.h"

#include "platform/ui/console.h"
#include "platform/ui/console_keys.h"
#include "platform/ui/console_terminal.h"
#include "platform/ui/desktop.h"
#include "platform/ui/message_loop.h"
#include "platform/ui/thread.h"
#include "platform/ui/window.h"
#include "platform/ui/window_object.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <mutex>

namespace ui_detail {

struct ConsoleBackend::State {
    std::mutex lock;
    bool quiet = false;
    bool stderrTerminal = isatty(STDERR_FILENO) == 1;
    bool stdinUsable = true;   // false once the keyboard's input has ended
    HWND dialog = nullptr;
    DWORD thread = 0;
    DialogView view;
    std::string line;
    int interruptWatchers = 0;  // steps without a dialog that take Ctrl-C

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
        return stdinUsable && ScreenFd() >= 0 && KeyboardFd() >= 0 && tcgetpgrp(KeyboardFd()) == getpgrp();
    }

    // The status line is on standard error: its keys are taken only where
    // it shows.
    bool CanTakeKeyboard() const
    {
        return !quiet && view.visible && view.cancelButton && stderrTerminal && TerminalAnswers();
    }

    void Draw()
    {
        if (InAlternateScreen()) return;  // the line waits below the dialog's screen
        bool show = !quiet && stderrTerminal && view.visible;
        if (!show) {
            ClearStatusLine();
            return;
        }
        winsize size {};
        int columns = ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 ? size.ws_col : 80;
        std::string next = FormatConsoleLine(view, columns - 1);
        if (StatusLineShown() && next == line) return;
        line = std::move(next);
        ShowStatusLine(line);
    }

    void Forget()
    {
        ClearStatusLine();
        dialog = nullptr;
        view = DialogView {};
        line.clear();
    }

    void EnterFormScreen()
    {
        if (InAlternateScreen()) return;
        EnterAlternateScreen();
        frame.clear();
    }

    void LeaveFormScreen()
    {
        if (!LeaveAlternateScreen()) return;
        frame.clear();
        picture = FormPicture {};
        for (const auto& message : heldMessages) WriteTerminal(message);
        heldMessages.clear();
    }

    // Draws the top modal dialog whole; on its own thread the controls
    // learn the size they were drawn at (their client rectangles).
    void DrawForm(DWORD caller)
    {
        const Form& top = forms.back();
        winsize size {};
        bool known = ioctl(ScreenFd(), TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0;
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
        WriteScreen(frame);
    }

    // Brings the terminal to what the dialogs now need: the top modal
    // dialog's screen or the status line, keys read one by one while either
    // can take them, and the signal handlers while either can be cancelled.
    void Settle(DWORD caller)
    {
        bool modal = !forms.empty();
        if (modal || (dialog && view.cancelButton) || interruptWatchers > 0) InstallSignalHandlers();
        else UninstallSignalHandlers();
        if (modal) {
            EnterFormScreen();
            DrawForm(caller);
        } else {
            LeaveFormScreen();
            Draw();
        }
        if (modal ? TerminalAnswers() : CanTakeKeyboard()) EnterRawKeyboard();
        else LeaveRawKeyboard();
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
    if (InAlternateScreen()) {
        s.heldMessages.push_back(caption + ": " + text + "\n");
        return;
    }
    bool redraw = StatusLineShown();
    ClearStatusLine();
    WriteTerminal(caption + ": " + text + "\n");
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

bool ConsoleBackend::DrawsStatusLine()
{
    auto& s = *state_;
    std::lock_guard guard(s.lock);
    return !s.quiet && s.stderrTerminal;
}

void ConsoleBackend::WatchInterrupts(bool watch)
{
    DWORD caller = GetCurrentThreadId();
    auto& s = *state_;
    std::lock_guard guard(s.lock);
    s.interruptWatchers += watch ? 1 : -1;
    // With no dialog's thread to read them, the handlers' reports are
    // dropped, so that none reaches a dialog made later.
    if (!watch && !s.dialog && s.forms.empty() && SignalHandlersInstalled()) {
        char buffer[64];
        while (read(SignalReportFd(), buffer, sizeof buffer) > 0) {
        }
    }
    s.Settle(caller);
}

void ConsoleBackend::AddInputFds(DWORD thread, std::vector<pollfd>& fds)
{
    auto& s = *state_;
    std::lock_guard guard(s.lock);
    if (!s.forms.empty()) {
        if (s.forms.back().thread != thread) return;
        if (SignalHandlersInstalled()) fds.push_back({SignalReportFd(), POLLIN, 0});
        if (RawKeyboard()) fds.push_back({KeyboardFd(), POLLIN, 0});
        return;
    }
    if (!s.dialog || s.thread != thread) return;
    if (SignalHandlersInstalled()) fds.push_back({SignalReportFd(), POLLIN, 0});
    if (RawKeyboard()) fds.push_back({KeyboardFd(), POLLIN, 0});
}

// What one wait brought: the bytes the terminal sent, and what the signal
// handlers reported through their pipe.
struct ConsoleInput {
    std::string keys;
    bool ended = false;        // the keyboard's input has ended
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
        if (fds[i].fd == KeyboardFd()) {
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
        LeaveRawKeyboard();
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
            ForgetStatusLine();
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

bool ModelessDialogsShown() { return DesktopWindowsShown() || ui_detail::ConsoleBackend::Instance().DrawsStatusLine(); }

ConsoleInterrupts::ConsoleInterrupts() : from_(ui_detail::InterruptsSoFar())
{
    ui_detail::ConsoleBackend::Instance().WatchInterrupts(true);
}

void ConsoleInterrupts::Stop()
{
    if (watching_.exchange(false)) ui_detail::ConsoleBackend::Instance().WatchInterrupts(false);
}

bool ConsoleInterrupts::Interrupted() const { return ui_detail::InterruptsSoFar() > from_; }
