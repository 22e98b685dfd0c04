// pagestower save URL -o FILE: loads the page as the browser would, then
// saves it complete to FILE and FILE's "_files" folder.
#include "host/commands.h"

#include "host/save_feedback.h"
#include "pipelines/complete_page_pipeline.h"
#include "platform/com/com_error.h"
#include "platform/html/page_loader.h"
#include "platform/html/web_browser.h"
#include "platform/net/content_limits.h"
#include "platform/net/transfer_cancel.h"
#include "platform/net/transfer_options.h"
#include "platform/net/url_functions.h"
#include "platform/shell/path_functions.h"
#include "platform/ui/console.h"
#include "platform/ui/message_box.h"

#include <chrono>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <system_error>

namespace {

namespace fs = std::filesystem;

constexpr char kUsage[] =
    "usage: pagestower save URL -o FILE [--quiet] [--overwrite] [--timeout SECONDS]\n"
    "                      [--transfer-timeout SECONDS] [--max-text-size MB]";

struct SaveArgs {
    std::string url;
    std::string file;
    bool quiet = false;
    bool overwrite = false;
    long timeoutSeconds = 1800;  // the whole run, loading included; 0: no bound
};

// A whole number of at most `max` from `text`; false for anything else.
bool ParseNumber(const std::string& text, long max, long& value)
{
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos || text.size() > 9) return false;
    value = std::stol(text);
    return value <= max;
}

// The options that bound a run (time, text size); false for a bad value.
bool ParseBound(const std::string& option, const std::string& text, SaveArgs& parsed)
{
    long value = 0;
    if (option == "--timeout" && ParseNumber(text, 31536000, value)) {
        parsed.timeoutSeconds = value;
        return true;
    }
    if (option == "--transfer-timeout" && ParseNumber(text, 31536000, value)) {
        net::CurrentTransferOptions().totalTimeoutSeconds = value;
        return true;
    }
    if (option == "--max-text-size" && ParseNumber(text, 1 << 20, value) && value > 0) {
        net::CurrentContentLimits().maxTextBytes = static_cast<std::uint64_t>(value) << 20;
        return true;
    }
    return false;
}

bool ParseArgs(const CommandArgs& args, SaveArgs& parsed)
{
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if ((arg == "-o" || arg == "--output") && i + 1 < args.size()) {
            parsed.file = args[++i];
        } else if ((arg == "--timeout" || arg == "--transfer-timeout" || arg == "--max-text-size") &&
                   i + 1 < args.size()) {
            if (!ParseBound(arg, args[++i], parsed)) {
                std::fprintf(stderr, "pagestower save: bad value '%s' for %s\n%s\n", args[i].c_str(), arg.c_str(),
                             kUsage);
                return false;
            }
        } else if (arg == "--quiet" || arg == "-q") {
            parsed.quiet = true;
        } else if (arg == "--overwrite") {
            parsed.overwrite = true;
        } else if (!arg.empty() && arg[0] != '-' && parsed.url.empty()) {
            parsed.url = arg;
        } else {
            std::fprintf(stderr, "pagestower save: unexpected argument '%s'\n%s\n", arg.c_str(), kUsage);
            return false;
        }
    }
    if (parsed.url.empty() || parsed.file.empty()) {
        std::fprintf(stderr, "%s\n", kUsage);
        return false;
    }
    return true;
}

// FILE as the page file: ".htm" added when it has no extension, made
// absolute so that the saved links are computed between full paths.
std::string PagePath(std::string file)
{
    if (shell::PathFindExtension(file) == file.size()) shell::PathAddExtension(file, ".htm");
    std::error_code error;
    fs::path absolute = fs::absolute(file, error);
    return error ? file : absolute.lexically_normal().string();
}

int Fail(const std::string& reason)
{
    std::fprintf(stderr, "pagestower: %s\n", reason.c_str());
    return 1;
}

} // namespace

int RunSaveCommand(const CommandArgs& args)
{
    SaveArgs parsed;
    if (!ParseArgs(args, parsed)) return 2;
    const std::string page = PagePath(parsed.file);
    const std::string folder = CompanionFolder(page);

    // The page file is not replaced without being asked to.
    std::error_code error;
    if (fs::is_directory(page, error)) return Fail(page + " is a folder");
    if (fs::exists(fs::symlink_status(page, error)) && !parsed.overwrite)
        return Fail(page + " exists; give --overwrite to replace it");

    SetConsoleQuiet(parsed.quiet);
    // The run's time bound ends transfers and the save like a cancel.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(parsed.timeoutSeconds);
    auto timedOut = [&] { return parsed.timeoutSeconds > 0 && std::chrono::steady_clock::now() > deadline; };
    net::TransferCancelScope timeBound(timedOut);
    const std::string timeoutText =
        "gave up after " + std::to_string(parsed.timeoutSeconds) + " seconds (--timeout)";

    auto browser = WebBrowser::Create();
    try {
        NavigateShowingProgress(*browser, parsed.url);
    } catch (const html::LoadCancelled& cancelled) {
        return Fail(timedOut() ? timeoutText + "; nothing was saved" : "loading cancelled; nothing was saved");
    } catch (const html::PageLoadError& failure) {
        return Fail(failure.what());
    }
    ComPtr<IDispatch> shown;
    browser->get_Document(shown.put());
    auto document = QueryInterfaceAs<IHTMLDocument2>(shown);
    // Messages name the page without the user's credentials.
    const std::string shownUrl = RemoveUserInfo(parsed.url);
    if (!document) return Fail("cannot load " + shownUrl + ": the browser shows no document");

    SaveOutcome outcome;
    SaveReport report;
    try {
        outcome = SaveCompletePage(document, page, &report);
    } catch (const std::exception& failure) {
        if (IsOutOfMemory(failure)) throw;
        // As the browser module's request flow reports any failure of a save.
        MessageBoxA(nullptr, "Sorry, unexpected failure", "Pagestower error", MB_ICONERROR);
        return 1;
    }
    switch (outcome) {
    case SaveOutcome::PageWritten:
        if (!parsed.quiet) std::printf("saved %s\n  with its files in %s\n", page.c_str(), folder.c_str());
        std::fflush(stdout);
        PrintSaveSummary(report, parsed.quiet);
        return 0;
    case SaveOutcome::FrameNotWritten:
        PrintSaveSummary(report, parsed.quiet);
        return Fail("saved " + page + ", but not every frame of the page (see above)");
    case SaveOutcome::Cancelled: {
        const std::string why = timedOut() ? timeoutText : "save cancelled";
        return Fail(fs::exists(folder, error) ? why + "; what was saved so far stays in " + folder
                                              : why + "; nothing was saved");
    }
    case SaveOutcome::FolderNotCreated:
        return 1;  // the message box has said why
    case SaveOutcome::NoDocument:
        return Fail("cannot load " + shownUrl + ": the browser shows no document");
    case SaveOutcome::NoPageInfo:
        return Fail("cannot save " + shownUrl + ": the page could not be analysed");
    case SaveOutcome::PageNotWritten:
        return Fail("cannot write " + page + " (its resources are in " + folder + ")");
    }
    return 1;
}
