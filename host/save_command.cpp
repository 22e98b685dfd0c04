// pagestower save and pagestower menu: the page of one address saved the
// way of the browser's toolbar button or context menu (page_save.h), or a
// batch of addresses (batch_save.h).
#include "host/commands.h"

#include "host/batch_save.h"
#include "host/command_usage.h"
#include "host/exit_status.h"
#include "host/handed_page.h"
#include "host/page_report.h"
#include "host/page_save.h"
#include "host/remembered_choices.h"
#include "host/save_options.h"
#include "platform/net/transfer_options.h"
#include "platform/ui/desktop.h"

#include <cstdio>
#include <optional>

namespace {

int Usage(Way way, const std::string& problem)
{
    if (!problem.empty()) std::fprintf(stderr, "pagestower %s: %s\n", CommandName(way), problem.c_str());
    PrintUsageLine(stderr, UsageOf(CommandName(way)));
    return kExitUsage;
}

int RunPageCommand(Way way, const CommandArgs& commandArgs)
{
    std::string problem;
    auto parsed = ParseSaveArgs(way, commandArgs, problem);
    if (!parsed) return Usage(way, problem);
    if (!parsed->checkCertificates)
        std::fprintf(stderr, "pagestower: warning: --no-check-certificate: https servers are not checked; anyone "
                             "between can read and change what is saved\n");
    if (parsed->IsBatch()) return RunBatch(*parsed);
    // The desktop's windows where there is one, unless the command line
    // answers the dialog or asks for the terminal.
    if (!parsed->answers.fileName && parsed->folder.empty() && !parsed->console) UseDesktopWindows();
    ReportFile report;
    if (!report.Open(parsed->reportFile)) return kExitFileError;
    // -P answers the dialog for its own sake; the user's next dialog shows
    // what it remembered before.
    std::optional<RememberedChoices> choices;
    if (!parsed->folder.empty()) choices.emplace();
    PageSave save(*parsed, parsed->urls.front());
    const int status = save.Run();
    return report.Write(save.Report()) ? status : kExitFileError;
}

} // namespace

int RunSaveCommand(const CommandArgs& args) { return RunPageCommand(Way::ToolbarButton, args); }

int RunMenuCommand(const CommandArgs& args) { return RunPageCommand(Way::ContextMenu, args); }

PageReport SaveHandedPage(HandedPage page)
{
    SaveArgs args;
    args.way = page.way;
    args.urls = {page.address};
    net::CurrentTransferOptions().cookies = std::move(page.cookies);
    PageSave save(args, page.address, &page);
    save.Run();
    net::CurrentTransferOptions().cookies.clear();
    return save.Report();
}
