#include "pipelines/save_progress.h"

#include "ui/saving_progress_dialog.h"

namespace {

// The progress window as a run's progress.
class CProgressWindow : public CSaveProgress {
public:
    CProgressWindow() : dialog_(CSavingProgressDialog::StartSavingProgress(nullptr)) {}
    bool ReportStep(int percent, const std::string& text) override { return dialog_->ReportStep(percent, text); }
    void CloseProgress() override { dialog_->CloseProgress(); }

private:
    ComPtr<CSavingProgressDialog> dialog_;
};

} // namespace

std::unique_ptr<CSaveProgress> StartProgressWindow() { return std::make_unique<CProgressWindow>(); }
