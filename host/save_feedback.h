// What the save command shows its user besides the outcome: the progress
// line while the page loads, and the closing summary of what was saved.
#pragma once

#include "pipelines/complete_page_pipeline.h"
#include "platform/html/web_browser.h"

#include <string>

// Loads `address` into `browser` as Navigate does, with the progress window
// showing from the first transfer how many files and bytes have come so far.
// Escape or Ctrl-C there cancels: Navigate then raises html::LoadCancelled.
void NavigateShowingProgress(WebBrowser& browser, const std::string& address);

// The closing summary, on standard error: "saved 362 of 365 files; 3
// failed:" and one line per failure naming the address and the reason,
// then the documents saved unchanged. With `quiet` it is printed only when
// something failed, and without the documents saved unchanged.
void PrintSaveSummary(const SaveReport& report, bool quiet);
