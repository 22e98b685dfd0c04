/*
 * Measures a run against its time bound, leaving out time spent in modal dialogs, and writes the
 * closing summary to standard error.
 */
#include "host/save_feedback.h"

#include "platform/net/content_limits.h"
#include "platform/ui/dialog.h"

#include <cstdio>

// ModalWaitTime() is read here as a baseline, so that dialogs answered before construction are not
// credited to this run.
RunTimeBound::RunTimeBound(long seconds)
    : seconds_(seconds), start_(Clock::now()), waitedBefore_(ModalWaitTime())
{
}

bool RunTimeBound::Passed() const
{
    if (seconds_ <= 0) return false;
    // With a bound of 60, 100 seconds elapsed and 40 of them in dialogs leave 60, which has not
    // passed yet: the comparison is strict.
    const Clock::duration running = Clock::now() - start_ - (ModalWaitTime() - waitedBefore_);
    return running > std::chrono::seconds(seconds_);
}

std::string RunTimeBound::Reason() const
{
    return "gave up after " + std::to_string(seconds_) + " seconds (--timeout)";
}

void PrintSaveSummary(const SaveReport& report, bool quiet)
{
    // All saved, nothing to tell: the outcome says it.
    if (report.failures.empty() && (quiet || report.unchanged.empty())) return;
    // Documents saved unchanged do not enter the total: 10 saved and 2 failed give "saved 10 of 12
    // files; 2 failed:".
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
