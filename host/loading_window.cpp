#include "host/loading_window.h"

#include "platform/net/transfer_cancel.h"
#include "platform/ui/dialog.h"
#include "platform/ui/message_loop.h"
#include "platform/ui/thread.h"
#include "platform/ui/window.h"

#include <atomic>
#include <cstdio>
#include <memory>

namespace {

constexpr int IDC_LOADED = 1026;

// "Loading the page: 3 of 5 files, 1.4 MB".
std::string LoadedSoFar(const net::TransferProgress& progress)
{
    char bytes[32];
    const double megabytes = static_cast<double>(progress.bytes) / (1024.0 * 1024.0);
    if (megabytes >= 0.1) std::snprintf(bytes, sizeof bytes, "%.1f MB", megabytes);
    else std::snprintf(bytes, sizeof bytes, "%llu KB", static_cast<unsigned long long>((progress.bytes + 1023) / 1024));
    return "Loading the page: " + std::to_string(progress.finished) + " of " + std::to_string(progress.requested) +
           " files, " + bytes;
}

// Shared by the loading thread and its window thread (std::shared_ptr);
// they meet only in the atomics and in the window calls, which the window
// thread serves.
class LoadingWindow final : public CDialogImpl {
public:
    LoadingWindow()
        : CDialogImpl(DialogTemplate {"Loading...", true,
                                      {{IDC_LOADED, ControlKind::Static, "Loading the page"},
                                       {IDCANCEL, ControlKind::PushButton, "Cancel"}}})
    {
    }

    // Starts the window's thread; without one the load runs without a window.
    static std::shared_ptr<LoadingWindow> Start()
    {
        auto window = std::make_shared<LoadingWindow>();
        auto* hold = new std::shared_ptr<LoadingWindow>(window);
        HANDLE thread = CreateThread(nullptr, 0, &LoadingWindow::Thread, hold, 0, &window->threadId_);
        if (thread) CloseHandle(thread);
        else delete hold;
        return window;
    }

    void Report(const std::string& text)
    {
        if (HWND window = dialog_.load()) SetWindowTextA(GetDlgItem(window, IDC_LOADED), text.c_str());
    }
    bool CancelRequested() const { return cancelled_.load(); }
    void Close() { PostThreadMessageA(threadId_, WM_QUIT, 0, 0); }

protected:
    BOOL ProcessWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM, LRESULT& result) override
    {
        if (message == WM_INITDIALOG) {
            dialog_.store(window);
            result = 1;
            return true;
        }
        if (message != WM_COMMAND || LOWORD(wParam) != IDCANCEL || HIWORD(wParam) != BN_CLICKED) return false;
        cancelled_.store(true);
        ShowWindow(window, SW_HIDE);
        result = 0;
        return true;
    }

private:
    static DWORD Thread(void* parameter)
    {
        std::unique_ptr<std::shared_ptr<LoadingWindow>> hold(static_cast<std::shared_ptr<LoadingWindow>*>(parameter));
        LoadingWindow& self = **hold;
        HWND window = self.Create(nullptr);
        MSG message;
        while (GetMessageA(&message) > 0) DispatchMessageA(&message);
        self.dialog_.store(nullptr);
        if (window && IsWindow(window)) DestroyWindow(window);
        return 0;
    }

    DWORD threadId_ = 0;  // written by CreateThread before the first report
    std::atomic<HWND> dialog_ {nullptr};
    std::atomic<bool> cancelled_ {false};
};

} // namespace

void NavigateShowingProgress(WebBrowser& browser, const std::string& address, html::LoadOptions options)
{
    auto window = LoadingWindow::Start();
    struct Closer {
        LoadingWindow& window;
        ~Closer() { window.Close(); }
    } closer {*window};
    net::TransferCancelScope cancel([&window] { return window->CancelRequested(); });
    options.progress = [&window](const net::TransferProgress& progress) { window->Report(LoadedSoFar(progress)); };
    browser.Navigate(address, options);
}
