#include "host/save_feedback.h"

#include "platform/net/content_limits.h"
#include "platform/net/transfer_cancel.h"
#include "ui/saving_progress_dialog.h"

#include <cstdio>

namespace {

// "3 files, 1.4 MB so far": what the loading line shows.
std::string LoadedSoFar(const net::TransferProgress& progress)
{
    char bytes[32];
    const double megabytes = static_cast<double>(progress.bytes) / (1024.0 * 1024.0);
    if (megabytes >= 0.1) std::snprintf(bytes, sizeof bytes, "%.1f MB", megabytes);
    else std::snprintf(bytes, sizeof bytes, "%llu KB", static_cast<unsigned long long>((progress.bytes + 1023) / 1024));
    return "Loading the page: " + std::to_string(progress.finished) + " of " + std::to_string(progress.requested) +
           " files, " + bytes;
}

} // namespace

RunTimeBound::RunTimeBound(long seconds)
    : seconds_(seconds), left_(std::chrono::seconds(seconds)), deadline_(Clock::now() + left_)
{
}

bool RunTimeBound::Passed() const { return seconds_ > 0 && !paused_ && Clock::now() > deadline_; }

std::string RunTimeBound::Reason() const
{
    return "gave up after " + std::to_string(seconds_) + " seconds (--timeout)";
}

void RunTimeBound::Pause()
{
    if (paused_) return;
    left_ = deadline_ - Clock::now();
    paused_ = true;
}

void RunTimeBound::Resume()
{
    if (!paused_) return;
    deadline_ = Clock::now() + left_;
    paused_ = false;
}

void NavigateShowingProgress(WebBrowser& browser, const std::string& address)
{
    // The browser's loading shares the save's progress window, so that one
    // line runs from the first transfer to the last file written.
    auto window = CSavingProgressDialog::StartSavingProgress(nullptr);
    struct Closer {
        CSavingProgressDialog& window;
        ~Closer() { window.CloseProgress(); }
    } closer {*window};
    net::TransferCancelScope cancel([&window] { return window->CancelRequested(); });
    browser.Navigate(address, [&window](const net::TransferProgress& progress) {
        window->ReportStep(0, LoadedSoFar(progress));
    });
}

void PrintSaveSummary(const SaveReport& report, bool quiet)
{
    // All saved, nothing to tell: the outcome says it.
    if (report.failures.empty() && (quiet || report.unchanged.empty())) return;
    const std::size_t total = report.savedFiles + report.failures.size();
    std::string text = "pagestower: saved " + std::to_string(report.savedFiles) + " of " + std::to_string(total) + " files";
    if (!report.failures.empty()) text += "; " + std::to_string(report.failures.size()) + " failed:";
    text += "\n";
    for (const auto& failure : report.failures) text += "  " + failure.address + ": " + failure.reason + "\n";
    if (!quiet) {
        for (const std::string& path : report.unchanged)
            text += "  " + path + ": saved unchanged, " + net::TextBoundReason() + "\n";
    }
    std::fputs(text.c_str(), stderr);
}
