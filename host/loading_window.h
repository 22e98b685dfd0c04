// The browser's loading line: while a page loads, a modeless window on a
// thread of its own tells how many files and bytes have come so far, and
// its Cancel button (Escape or Ctrl-C on the terminal) stops the load.
#pragma once

#include "platform/html/web_browser.h"

// Loads `address` into `browser` as Navigate does with `options`, with the
// loading window showing from the first transfer. A cancel there makes
// Navigate raise html::LoadCancelled.
void NavigateShowingProgress(WebBrowser& browser, const std::string& address, html::LoadOptions options);
