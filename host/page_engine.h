// How the host's browser loads a page for save, menu and info: which engine
// (--engine, else $PAGESTOWER_ENGINE, else the setting "Engine", else
// Chromium where it is installed and the built-in engine where it is not)
// and whether the page's scripts stay in its documents (--scripts,
// --no-scripts; by default they stay with the built-in engine and are left
// out with Chromium, whose documents already hold what the scripts built).
#pragma once

#include "platform/html/page_loader.h"

#include <optional>
#include <string>
#include <vector>

struct PageEngineArgs {
    std::optional<html::Engine> engine;  // --engine
    std::optional<bool> scripts;         // --scripts, --no-scripts
};

// Takes `args[i]` (and its value) when it is one of the options above: true
// when taken, with `i` on its last word; false for another argument. A bad
// value sets `problem`.
bool TakePageEngineArg(const std::vector<std::string>& args, std::size_t& i, PageEngineArgs& parsed,
                       std::string& problem);

// The load options the choices make. Lines the user should read go to
// `notes` (that Chromium is missing and the built-in engine loads the page;
// what the live engine tells of the load); false with the reason in
// `problem` when the engine asked for cannot run.
bool MakeLoadOptions(const PageEngineArgs& args, long timeoutSeconds, html::LoadOptions& options,
                     std::vector<std::string>& notes, std::string& problem);
