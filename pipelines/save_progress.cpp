/*
 * Connects a save run to its progress window and decides at each stage whether the run goes on.
 */
#include "pipelines/save_progress.h"

#include "platform/net/transfer_cancel.h"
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

} // namespace

std::unique_ptr<CSaveProgress> StartProgressWindow() { return std::make_unique<CProgressWindow>(); }

bool ProgressCloser::Step(int percent, const std::string& text)
{
    // A missing progress object counts as consent, so a run without a window can still be stopped
    // by a cancelled transfer. The step is reported first; a refusal there settles the answer.
    return (!progress_ || progress_->ReportStep(percent, text)) && !net::TransferCancelled();
}
