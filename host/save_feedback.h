// What the save commands show their user besides the outcome: the closing
// summary of what was saved; and the run's time bound.
#pragma once

#include "pipelines/complete_page_pipeline.h"

#include <chrono>
#include <string>

// The time bound of one run (--timeout), not counting the time modal
// dialogs wait for their user (the save dialog, its questions). Passed() is
// cheap: a cancel test asks it often.
class RunTimeBound {
public:
    // 0 seconds: no bound.
    explicit RunTimeBound(long seconds);

    bool Passed() const;
    // "gave up after 30 seconds (--timeout)".
    std::string Reason() const;

private:
    using Clock = std::chrono::steady_clock;
    long seconds_;
    Clock::time_point start_;
    Clock::duration waitedBefore_;  // the user's time before the run began
};

// The closing summary, on standard error, when there is something to tell:
// "saved 362 of 365 files; 3 failed:" and one line per failure naming the
// address and the reason, then the documents saved unchanged. With `quiet`
// it is printed only when something failed, and without the documents
// saved unchanged.
void PrintSaveSummary(const SaveReport& report, bool quiet);
