#include "ui/saving_progress_dialog.h"

#include "platform/ui/message_loop.h"
#include "platform/ui/thread.h"
#include "platform/ui/window.h"

namespace {

DialogTemplate ProgressTemplate()
{
    return DialogTemplate {
        "Saving...",
        true,
        {
            {CSavingProgressDialog::IDC_STEP_TEXT, ControlKind::Static, "Initializing..."},
            {CSavingProgressDialog::IDC_PROGRESS, ControlKind::ProgressBar, ""},
            {IDCANCEL, ControlKind::PushButton, "Cancel"},
        },
    };
}

} // namespace

CSavingProgressDialog::CSavingProgressDialog(HWND ownerWindow)
    : CDialogImpl(ProgressTemplate()), ownerWindow_(ownerWindow)
{
}

ComPtr<CSavingProgressDialog> CSavingProgressDialog::StartSavingProgress(HWND ownerWindow)
{
    // Two counts: the one the result holds for the pipeline, and one for the
    // window thread. The count is atomic (platform/com), and that is all the
    // sharing needs: each side's release is one atomic read-modify-write, so
    // exactly one of them brings the count to zero, and that one has seen
    // everything the other side did before its release.
    auto dialog = MakeCom<CSavingProgressDialog>(ownerWindow);
    dialog->AddRef();
    HANDLE thread = CreateThread(nullptr, 0, &CSavingProgressDialog::WindowThread, dialog.get(), 0,
                                 &dialog->threadId_);
    if (!thread) {
        dialog->Release();  // no thread will give its count up
        return dialog;
    }
    // The window must keep answering while the save keeps the processor
    // busy; without the privilege to raise it, the thread runs as it is.
    SetThreadPriority(thread, THREAD_PRIORITY_HIGHEST);
    CloseHandle(thread);
    return dialog;
}

DWORD CSavingProgressDialog::WindowThread(void* parameter)
{
    // Takes over the count StartSavingProgress made for this thread.
    auto self = ComPtr<CSavingProgressDialog>::Adopt(static_cast<CSavingProgressDialog*>(parameter));
    HWND window = self->Create(self->ownerWindow_);
    MSG message;
    while (GetMessageA(&message) > 0) DispatchMessageA(&message);
    if (window && IsWindow(window)) DestroyWindow(window);
    return 0;
}

BOOL CSavingProgressDialog::ProcessWindowMessage(HWND window, UINT message, WPARAM wParam,
                                                 LPARAM, LRESULT& result)
{
    switch (message) {
    case WM_INITDIALOG:
        dialogWindow_.store(window, std::memory_order_release);
        progressBar_.store(GetDlgItem(window, IDC_PROGRESS), std::memory_order_release);
        result = 1;
        return true;
    case WM_COMMAND:
        if (LOWORD(wParam) != IDCANCEL || HIWORD(wParam) != BN_CLICKED) return false;
        cancelRequested_.store(true);
        ShowWindow(window, SW_HIDE);
        result = 0;
        return true;
    default:
        return false;
    }
}

bool CSavingProgressDialog::ReportStep(int percent, const std::string& text)
{
    HWND window = dialogWindow_.load(std::memory_order_acquire);
    if (cancelRequested_.load() || percent == -1 || closed_.load()) {
        // Once closed, the window stays closed: later reports say stop too.
        closed_.store(true);
        ShowWindow(window, SW_HIDE);
        PostThreadMessageA(threadId_, WM_QUIT, 0, 0);
        return false;
    }
    HWND bar = progressBar_.load(std::memory_order_acquire);
    if (!window || !bar) return true;
    PBRANGE range {0, 0};
    SendMessageA(bar, PBM_GETRANGE, 1, reinterpret_cast<LPARAM>(&range));
    if (range.iLow < 0 || range.iHigh > 99) {
        SendMessageA(bar, PBM_SETRANGE, 0, MAKELPARAM(0, 99));
        return true;
    }
    SendMessageA(bar, PBM_SETPOS, static_cast<WPARAM>(percent), 0);
    if (!text.empty()) SetWindowTextA(GetDlgItem(window, IDC_STEP_TEXT), text.c_str());
    return true;
}

void CSavingProgressDialog::CloseProgress()
{
    ReportStep(-1, "");
}
