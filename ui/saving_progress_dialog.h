// The progress window of a save: a modeless "Saving..." dialog with a step
// text, a progress bar and a Cancel button, run on a thread of its own so
// that it keeps answering while the save keeps the calling thread busy.
//
// Ownership: the object is shared by the pipeline that starts it and by its
// window thread. Each holds one count, taken at creation; the window thread
// gives its count up when its message loop has ended and the window is
// destroyed, the pipeline when it drops the pointer StartSavingProgress
// returned. Whichever lets go last frees the object.
#pragma once

#include "module/zopagestow_module.h"
#include "platform/com/com_object.h"
#include "platform/ui/dialog.h"
#include "platform/ui/ui_types.h"

#include <atomic>
#include <string>

class CSavingProgressDialog : public ComObject<IUnknown>, public CDialogImpl {
public:
    static constexpr int IDD = 106;
    static constexpr int IDC_STEP_TEXT = 1026;
    static constexpr int IDC_PROGRESS = 1027;

    // Makes the object and starts its window thread; returns at once, before
    // the window exists. When no thread can be started the object is still
    // returned and the save runs without a window.
    static ComPtr<CSavingProgressDialog> StartSavingProgress(HWND ownerWindow);

    // Shows a step between 0 and 99 percent; an empty `text` keeps the step
    // text. Returns false when the save must stop: the user pressed Cancel,
    // or `percent` is -1 (close). Either way the window is then hidden and
    // its thread told to end. A report made before the window exists shows
    // nothing, and the first one that finds it only narrows the bar's range
    // to 0..99.
    bool ReportStep(int percent, const std::string& text);

    // ReportStep(-1, ""): hides the window and ends its thread. Harmless
    // when repeated.
    void CloseProgress();

    // True once the user has pressed Cancel. Cheap and safe from any thread,
    // so that a transfer can ask it while it runs.
    bool CancelRequested() const { return cancelRequested_.load(); }

    // The dialog, null until its thread has made it (also afterwards, once
    // destroyed, a handle that answers nothing), and the window thread.
    HWND Window() const { return dialogWindow_.load(std::memory_order_acquire); }
    DWORD ThreadId() const { return threadId_; }

protected:
    ~CSavingProgressDialog() override = default;

    BOOL ProcessWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                              LRESULT& result) override;

private:
    friend ComPtr<CSavingProgressDialog> MakeCom<CSavingProgressDialog>(HWND&);
    explicit CSavingProgressDialog(HWND ownerWindow);
    static DWORD WindowThread(void* parameter);

    // Set by the window thread once, read by the pipeline's.
    std::atomic<bool> cancelRequested_ {false};
    // Set by the first close, on the pipeline's thread.
    std::atomic<bool> closed_ {false};
    // Written by CreateThread before the pipeline's first report.
    DWORD threadId_ = 0;
    HWND ownerWindow_ = nullptr;
    // Published by the window thread in WM_INITDIALOG, the dialog first.
    std::atomic<HWND> dialogWindow_ {nullptr};
    std::atomic<HWND> progressBar_ {nullptr};
    // The window thread runs the module's code for as long as the object
    // lives (the thread holds a count): the module stays loaded meanwhile.
    CModuleLock moduleLock_;
};
