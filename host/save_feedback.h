// What the save command shows its user besides the outcome: the progress
// line while the page loads, and the closing summary of what was saved; and
// the run's time bound.
#pragma once

#include "pipelines/complete_page_pipeline.h"
#include "platform/html/web_browser.h"

#include <chrono>
#include <string>

// The time bound of one run (--timeout), not counting the time the save
// dialog waits for its user. Passed() is cheap: a cancel test asks it often.
class RunTimeBound {
public:
    // 0 seconds: no bound.
    explicit RunTimeBound(long seconds);

    bool Passed() const;
    // "gave up after 30 seconds (--timeout)".
    std::string Reason() const;
    // Stops and restarts the clock.
    void Pause();
    void Resume();

private:
    using Clock = std::chrono::steady_clock;
    long seconds_;
    Clock::duration left_;
    Clock::time_point deadline_;
    bool paused_ = false;
};

// Loads `address` into `browser` as Navigate does, with the progress window
// showing from the first transfer how many files and bytes have come so far.
// Escape or Ctrl-C there cancels: Navigate then raises html::LoadCancelled.
void NavigateShowingProgress(WebBrowser& browser, const std::string& address);

// The closing summary, on standard error, when there is something to tell:
// "saved 362 of 365 files; 3 failed:" and one line per failure naming the
// address and the reason, then the documents saved unchanged. With `quiet`
// it is printed only when something failed, and without the documents
// saved unchanged.
void PrintSaveSummary(const SaveReport& report, bool quiet);
