#include "pipelines/save_progress.h"

#include "platform/net/transfer_cancel.h"
#include "platform/ui/console.h"
#include "ui/saving_progress_dialog.h"

namespace {

// The progress window as a run's progress.
class CProgressWindow : public CSaveProgress {
public:
    CProgressWindow() : dialog_(CSavingProgressDialog::StartSavingProgress(nullptr)) {}
    bool ReportStep(int percent, const std::string& text) override { return dialog_->ReportStep(percent, text); }
    void CloseProgress() override { dialog_->CloseProgress(); }
    bool CancelRequested() const override { return dialog_->CancelRequested(); }

private:
    ComPtr<CSavingProgressDialog> dialog_;
};

// The progress of a run that nothing would show: no window and no thread
// for one; Ctrl-C cancels as the window's Cancel button would, and the run
// stops once closed, as it does with the window.
class CUnseenProgress : public CSaveProgress {
public:
    bool ReportStep(int percent, const std::string&) override
    {
        if (percent == -1 || interrupts_.Interrupted()) closed_ = true;
        return !closed_;
    }
    void CloseProgress() override
    {
        closed_ = true;
        interrupts_.Stop();
    }
    bool CancelRequested() const override { return interrupts_.Interrupted(); }

private:
    ConsoleInterrupts interrupts_;
    bool closed_ = false;
};

} // namespace

std::unique_ptr<CSaveProgress> StartProgressWindow()
{
    if (!ModelessDialogsShown()) return std::make_unique<CUnseenProgress>();
    return std::make_unique<CProgressWindow>();
}

bool ProgressCloser::Step(int percent, const std::string& text)
{
    // A missing progress object counts as consent, so a run without a window can still be stopped
    // by a cancelled transfer. The step is reported first; a refusal there settles the answer.
    return (!progress_ || progress_->ReportStep(percent, text)) && !net::TransferCancelled();
}
