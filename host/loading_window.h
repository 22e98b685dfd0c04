// The browser's loading line: while a page loads, a modeless window on a
// thread of its own tells how many files and bytes have come so far (and
// the share of the whole once every size is known), and its Cancel button
// (Escape or Ctrl-C on the terminal) stops the load.
#pragma once

#include "platform/html/page_loader.h"
#include "platform/net/transfer.h"

#include <functional>
#include <string>

// "Loading the page: 3 of 5 files, 1.4 MB (70%)": the percentage only while
// files come and every address asked for has announced its size.
std::string LoadedSoFar(const net::TransferProgress& progress);

// Runs `load` with `options` (a browser's Navigate, or the loading of a
// handed page's files), the loading window showing from the first
// transfer. A cancel there makes the load raise html::LoadCancelled.
void LoadShowingProgress(const std::function<void(const html::LoadOptions&)>& load, html::LoadOptions options);
