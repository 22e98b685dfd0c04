#include "host/status_window.h"

#include "platform/ui/console.h"
#include "platform/ui/dialog.h"
#include "platform/ui/message_loop.h"
#include "platform/ui/thread.h"
#include "platform/ui/window.h"

#include <atomic>

namespace {

constexpr int IDC_STATUS = 1026;

// Shared by the reporting thread and the window's thread (std::shared_ptr);
// they meet only in the atomics and in the window calls, which the window
// thread serves.
class ConsoleStatusWindow final : public StatusWindow, public CDialogImpl {
public:
    ConsoleStatusWindow(const std::string& title, const std::string& text)
        : CDialogImpl(DialogTemplate {title, true,
                                      {{IDC_STATUS, ControlKind::Static, text},
                                       {IDCANCEL, ControlKind::PushButton, "Cancel"}}})
    {
    }

    // Takes over the heap-allocated shared_ptr from Start, so the object stays alive until this
    // function returns, even if the caller has dropped its own pointer.
    static DWORD Thread(void* parameter)
    {
        std::unique_ptr<std::shared_ptr<ConsoleStatusWindow>> hold(
            static_cast<std::shared_ptr<ConsoleStatusWindow>*>(parameter));
        ConsoleStatusWindow& self = **hold;
        HWND window = self.Create(nullptr);
        MSG message;
        while (GetMessageA(&message) > 0) DispatchMessageA(&message);
        // Cleared before the window is destroyed, so that a later Report finds null and does
        // nothing.
        self.dialog_.store(nullptr);
        if (window && IsWindow(window)) DestroyWindow(window);
        return 0;
    }

    void Report(const std::string& text) override
    {
        if (HWND window = dialog_.load()) SetWindowTextA(GetDlgItem(window, IDC_STATUS), text.c_str());
    }
    bool CancelRequested() const override { return cancelled_.load(); }
    void Close() override { PostThreadMessageA(threadId_, WM_QUIT, 0, 0); }

    DWORD threadId_ = 0;  // written by CreateThread before the first report

protected:
    BOOL ProcessWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM, LRESULT& result) override
    {
        if (message == WM_INITDIALOG) {
            // Until this message arrives the handle is null and Report drops its text.
            dialog_.store(window);
            result = 1;
            return true;
        }
        if (message != WM_COMMAND || LOWORD(wParam) != IDCANCEL || HIWORD(wParam) != BN_CLICKED) return false;
        cancelled_.store(true);
        // Cancelling only hides the window; its thread keeps serving messages until Close, and the
        // work stops when the caller next polls CancelRequested.
        ShowWindow(window, SW_HIDE);
        result = 0;
        return true;
    }

private:
    std::atomic<HWND> dialog_ {nullptr};
    std::atomic<bool> cancelled_ {false};
};

// The step's window where nothing would show it: no window, no thread;
// Ctrl-C cancels as it would press the window's Cancel button.
class UnseenStatusWindow final : public StatusWindow {
public:
    void Report(const std::string&) override {}
    bool CancelRequested() const override { return interrupts_.Interrupted(); }
    void Close() override { interrupts_.Stop(); }

private:
    ConsoleInterrupts interrupts_;
};

} // namespace

std::shared_ptr<StatusWindow> StatusWindow::Start(const std::string& title, const std::string& text)
{
    if (!ModelessDialogsShown()) return std::make_shared<UnseenStatusWindow>();
    auto window = std::make_shared<ConsoleStatusWindow>(title, text);
    auto* hold = new std::shared_ptr<ConsoleStatusWindow>(window);
    HANDLE thread = CreateThread(nullptr, 0, &ConsoleStatusWindow::Thread, hold, 0, &window->threadId_);
    // Closing the handle does not stop the thread. If none was created, nobody else will free
    // `hold`, and the window returned never shows: its reports do nothing and it is never
    // cancelled.
    if (thread) CloseHandle(thread);
    else delete hold;
    return window;
}
