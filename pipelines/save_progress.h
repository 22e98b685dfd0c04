// How a save reports its steps: to the progress window, or to a test's own
// progress. Both pipelines use it.
#pragma once

#include <functional>
#include <memory>
#include <string>

// Where a run reports its steps: the progress window, or a test's own.
class CSaveProgress {
public:
    virtual ~CSaveProgress() = default;
    // False when the run must stop.
    virtual bool ReportStep(int percent, const std::string& text) = 0;
    virtual void CloseProgress() = 0;
    // True once the user has cancelled; asked often while transfers run, so
    // that they end at once (net/transfer_cancel.h).
    virtual bool CancelRequested() const { return false; }
};

using SaveProgressStarter = std::function<std::unique_ptr<CSaveProgress>()>;

// The progress window (ui/saving_progress_dialog.h), started anew for each
// run; where nothing would show it (ModelessDialogsShown), a progress with
// no window that Ctrl-C cancels.
std::unique_ptr<CSaveProgress> StartProgressWindow();

// Closes the progress on every way out, exceptions included.
class ProgressCloser {
public:
    explicit ProgressCloser(std::unique_ptr<CSaveProgress> progress) : progress_(std::move(progress)) {}
    ~ProgressCloser()
    {
        if (progress_) progress_->CloseProgress();
    }
    ProgressCloser(const ProgressCloser&) = delete;
    ProgressCloser& operator=(const ProgressCloser&) = delete;

    // False when the run must stop: the user cancelled, or the caller's
    // cancel scope says so (a time bound).
    bool Step(int percent, const std::string& text);
    bool CancelRequested() const { return progress_ && progress_->CancelRequested(); }

private:
    std::unique_ptr<CSaveProgress> progress_;
};
