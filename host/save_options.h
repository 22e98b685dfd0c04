// The command line of save and menu, read into what one run does: the
// addresses (one page, or a batch), the answers the save dialog takes, and
// what every request carries. The options' texts are in command_usage.cpp;
// here each has what it does.
#pragma once

#include "host/commands.h"
#include "host/page_engine.h"
#include "platform/ui/console.h"

#include <optional>
#include <string>
#include <vector>

// The two ways into the module.
enum class Way { ToolbarButton, ContextMenu };

const char* CommandName(Way way);

struct SaveArgs {
    Way way = Way::ToolbarButton;
    std::vector<std::string> urls;  // the addresses on the command line
    std::string inputFile;          // -i: more addresses, one a line; "-" for standard input
    std::string folder;             // -P: the folder saved into, under the proposed names
    int jobs = 4;                   // -j: pages of a batch saved at once
    bool noClobber = false;
    std::string reportFile;         // --report: "-" for standard output
    ConsoleFileDialogAnswers answers;
    bool quiet = false;
    bool console = false;           // the dialogs on the terminal, also where a desktop is there
    long timeoutSeconds = 1800;     // the whole run of one page; 0 for no bound
    bool checkCertificates = true;  // false: --no-check-certificate
    PageEngineArgs engine;          // --engine, --scripts, --no-scripts
    // What a batch hands each page's save: the options that shape one
    // page's save, as they were given.
    std::vector<std::string> pageArgs;

    // Several addresses, or a list of them: each page is saved by a
    // process of its own.
    bool IsBatch() const { return urls.size() > 1 || !inputFile.empty(); }
};

// The arguments of `way`'s command read into what the run does; nullopt
// with the reason in `problem` (no address, an unknown option, a bad value)
// when they do not make one. Options of the transfers (cookies, request
// lines, certificates, bounds) go to net::CurrentTransferOptions() at once.
// Nothing here reads a file.
std::optional<SaveArgs> ParseSaveArgs(Way way, const CommandArgs& args, std::string& problem);
