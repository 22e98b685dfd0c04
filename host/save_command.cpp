// pagestower save URL and pagestower menu URL: load the page as the browser
// does, then start a save the way the browser's two entry points do.
//
// save (the toolbar button): the browser command object is made from the
// program's own module as the button's command target, gets the browser's
// site, is asked whether the button is enabled and is sent the command;
// no registration is needed.
// menu (the context-menu script): the object is made by its ProgID,
// "ZoPagestow.Pagestow", which needs the module registered (pagestower
// register), and Save2 is called late-bound with the page's document.
//
// Either way the module shows the save dialog, answered from the command
// line when it gives the answers, and saves. The module's save request
// tells the browser nothing; the object's outcome (IPagestowHost) gives the
// command its exit status and its closing lines.
#include "host/commands.h"

#include "browser/pagestow_host.h"
#include "host/command_usage.h"
#include "host/loading_window.h"
#include "host/own_module.h"
#include "host/save_feedback.h"
#include "module/interfaces.h"
#include "platform/com/class_registry.h"
#include "platform/com/com_error.h"
#include "platform/com/text.h"
#include "platform/html/page_loader.h"
#include "platform/html/web_browser.h"
#include "platform/net/content_limits.h"
#include "platform/net/transfer_cancel.h"
#include "platform/net/transfer_options.h"
#include "platform/net/url_functions.h"
#include "platform/ui/console.h"
#include "platform/ui/message_box.h"
#include "ui/save_dialog.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <system_error>

namespace {

namespace fs = std::filesystem;
using Kind = SaveRequestOutcome::Kind;

// The two ways into the module.
enum class Way { ToolbarButton, ContextMenu };

struct SaveArgs {
    Way way = Way::ToolbarButton;
    std::string url;
    std::string shownUrl;  // the address as messages show it: without credentials
    ConsoleFileDialogAnswers answers;
    bool quiet = false;
    long timeoutSeconds = 1800;  // the whole run; 0 for no bound
    std::shared_ptr<RunTimeBound> timeBound;
};

const char* CommandName(Way way) { return way == Way::ToolbarButton ? "save" : "menu"; }

int Fail(const std::string& reason)
{
    std::fprintf(stderr, "pagestower: %s\n", reason.c_str());
    return 1;
}

int Usage(Way way, const std::string& problem)
{
    if (!problem.empty()) std::fprintf(stderr, "pagestower %s: %s\n", CommandName(way), problem.c_str());
    PrintUsageLine(stderr, UsageOf(CommandName(way)));
    return 2;
}

// The browser loaded the page but shows no HTML document of it.
int NoDocument(const SaveArgs& args)
{
    return Fail("cannot load " + args.shownUrl + ": the browser shows no document");
}

// "save cancelled", or why the time bound ended the save.
std::string Stopped(const SaveArgs& args)
{
    return args.timeBound->Passed() ? args.timeBound->Reason() : "save cancelled";
}

// A whole number of at most `max` from `text`; false for anything else.
bool ParseNumber(const std::string& text, long max, long& value)
{
    if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos) return false;
    value = std::stol(text);
    return value <= max;
}

// The options that bound a run (time, text size); false for a bad value.
bool ParseBound(const std::string& option, const std::string& text, SaveArgs& parsed)
{
    constexpr long kYear = 365L * 24 * 3600;
    long value = 0;
    if (option == "--timeout" && ParseNumber(text, kYear, value)) {
        parsed.timeoutSeconds = value;
        return true;
    }
    if (option == "--transfer-timeout" && ParseNumber(text, kYear, value)) {
        net::CurrentTransferOptions().totalTimeoutSeconds = value;
        return true;
    }
    if (option == "--max-text-size" && ParseNumber(text, 1L << 20, value) && value > 0) {
        net::CurrentContentLimits().maxTextBytes = static_cast<std::uint64_t>(value) << 20;
        return true;
    }
    return false;
}

// The answers the command line gives the dialog; a stamp option not given
// leaves the box as the remembered setting checks it.
std::optional<SaveArgs> ParseArgs(Way way, const CommandArgs& args, std::string& problem)
{
    SaveArgs parsed;
    parsed.way = way;
    auto check = [&](const char* text, bool checked) { parsed.answers.checks.emplace_back(text, checked); };
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        const bool hasValue = i + 1 < args.size();
        if ((arg == "-o" || arg == "--output") && hasValue) {
            parsed.answers.fileName = args[++i];
        } else if (arg == "--type" && hasValue) {
            const std::string& type = args[++i];
            if (type != "htm" && type != "mht") {
                problem = "unknown type '" + type + "' (htm or mht)";
                return std::nullopt;
            }
            parsed.answers.fileType = type;
        } else if (arg == "--date-stamp" || arg == "--no-date-stamp") {
            check(CSaveDialog::kDateStampText, arg == "--date-stamp");
        } else if (arg == "--time-stamp" || arg == "--no-time-stamp") {
            check(CSaveDialog::kTimeStampText, arg == "--time-stamp");
        } else if ((arg == "--timeout" || arg == "--transfer-timeout" || arg == "--max-text-size") && hasValue) {
            if (!ParseBound(arg, args[++i], parsed)) {
                problem = "bad value '" + args[i] + "' for " + arg;
                return std::nullopt;
            }
        } else if (arg == "--overwrite") {
            parsed.answers.replaceExisting = true;
        } else if (arg == "--quiet" || arg == "-q") {
            parsed.quiet = true;
        } else if (!arg.empty() && arg[0] != '-' && parsed.url.empty()) {
            parsed.url = arg;
        } else {
            problem = "unexpected argument '" + arg + "'";
            return std::nullopt;
        }
    }
    if (parsed.url.empty()) return std::nullopt;
    parsed.shownUrl = RemoveUserInfo(parsed.url);
    if (parsed.answers.fileName && parsed.answers.fileName->empty()) {
        problem = "-o needs a file name";
        return std::nullopt;
    }
    return parsed;
}

// The toolbar button's way: the command target with the browser's site.
// Null with a reason in `problem` when the module cannot serve it.
ComPtr<IPagestowHost> PressToolbarButton(const ComPtr<WebBrowser>& browser, std::string& problem)
{
    ComPtr<IPagestowHost> object = CreateOwnObject(problem);
    if (!object) return nullptr;
    auto target = QueryInterfaceAs<IOleCommandTarget>(object);
    auto withSite = QueryInterfaceAs<IObjectWithSite>(object);
    if (!target || !withSite) {
        problem = "the module's object is no command target";
        return nullptr;
    }
    withSite->SetSite(MakeBrowserSite(browser).get());
    OLECMD command;
    target->QueryStatus(nullptr, 1, &command, nullptr);
    if (command.cmdf & OLECMDF_ENABLED) target->Exec(nullptr, 0, OLECMDEXECOPT_DODEFAULT, nullptr, nullptr);
    else problem = "the module's button is not enabled for this page";
    withSite->SetSite(nullptr);
    return problem.empty() ? object : nullptr;
}

// The context-menu script's way: the object by its ProgID, then Save2
// late-bound. Null when the class cannot be created (the script's message
// has been shown).
ComPtr<IPagestowHost> RunMenuScript(const ComPtr<IHTMLDocument2>& document)
{
    CLSID clsid;
    ComPtr<IDispatch> object;
    HRESULT hr = CLSIDFromProgID(Widen(kPagestowVersionIndependentProgId), &clsid);
    if (SUCCEEDED(hr)) hr = CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IDispatch::iid, object.put_void());
    if (FAILED(hr)) {
        MessageBoxA(nullptr, "Module ZoPagestow.Pagestow not installed", "Pagestower", MB_OK);
        return nullptr;
    }
    DISPID save = DISPID_UNKNOWN;
    object->GetIDsOfNames(GUID_NULL, {L"Save2"}, 0, &save);
    DISPPARAMS params;
    params.args.emplace_back(QueryInterfaceAs<IDispatch>(document).get());
    VARIANT result;
    object->Invoke(save, GUID_NULL, 0, DISPATCH_METHOD, &params, &result, nullptr, nullptr);
    return QueryInterfaceAs<IPagestowHost>(object);
}

// Why the dialog gave no file although nobody cancelled it.
int ReportNoFile(const SaveArgs& args, const FileDialogEnd& end)
{
    const char* command = CommandName(args.way);
    switch (end.refusal) {
    case FileDialogRefusal::None:
        return Fail("save cancelled; nothing was saved");
    case FileDialogRefusal::NoName:
        std::fprintf(stderr, "pagestower %s: no terminal to ask for the file name on; give -o FILE\n", command);
        return 2;
    case FileDialogRefusal::TypeNotOffered:
        std::fprintf(stderr, "pagestower %s: the type '%s' is not offered for this page\n", command,
                     end.detail.c_str());
        return 2;
    case FileDialogRefusal::NameRejected:
        return Fail(end.detail);
    case FileDialogRefusal::ReplaceRefused:
        return Fail(end.detail + " exists; give --overwrite to replace it");
    }
    return 1;
}

int ReportComplete(const SaveRequestOutcome& outcome, const SaveArgs& args)
{
    const std::string& path = outcome.path;
    const std::string& folder = outcome.folder;
    std::error_code error;
    switch (outcome.complete) {
    case SaveOutcome::PageWritten:
        if (!args.quiet) std::printf("saved %s\n  with its files in %s\n", path.c_str(), folder.c_str());
        std::fflush(stdout);
        PrintSaveSummary(outcome.report, args.quiet);
        return 0;
    case SaveOutcome::FrameNotWritten:
        PrintSaveSummary(outcome.report, args.quiet);
        return Fail("saved " + path + ", but not every frame of the page (see above)");
    case SaveOutcome::Cancelled:
        return Fail(fs::exists(folder, error) ? Stopped(args) + "; what was saved so far stays in " + folder
                                              : Stopped(args) + "; nothing was saved");
    case SaveOutcome::FolderNotCreated:
        return 1;  // the message box has said why
    case SaveOutcome::NoDocument:
        return NoDocument(args);
    case SaveOutcome::NoPageInfo:
        return Fail("cannot save " + args.shownUrl + ": the page could not be analysed");
    case SaveOutcome::PageNotWritten:
        return Fail("cannot write " + path + " (its resources are in " + folder + ")");
    }
    return 1;
}

int ReportArchive(const SaveRequestOutcome& outcome, const SaveArgs& args)
{
    switch (outcome.archive) {
    case ArchiveOutcome::ArchiveWritten:
        if (!args.quiet) std::printf("saved %s\n", outcome.path.c_str());
        return 0;
    case ArchiveOutcome::Cancelled:
        return Fail(Stopped(args) + "; nothing was saved");
    case ArchiveOutcome::PageNotFetched:
        return 1;  // the message box has said why
    case ArchiveOutcome::NotWritten:
        return Fail("cannot write " + outcome.path + ": " + outcome.failure);
    case ArchiveOutcome::NoDocument:
        return NoDocument(args);
    }
    return 1;
}

// The exit status and closing lines of the request's outcome.
int Report(const SaveRequestOutcome& outcome, const SaveArgs& args)
{
    switch (outcome.kind) {
    case Kind::CompletePage:
        return ReportComplete(outcome, args);
    case Kind::WebArchive:
        return ReportArchive(outcome, args);
    case Kind::Copied:
        if (!args.quiet) std::printf("saved %s\n", outcome.path.c_str());
        return 0;
    case Kind::NoFileChosen:
        return ReportNoFile(args, LastFileDialogEnd());
    case Kind::NoDocument:
        return NoDocument(args);
    case Kind::NoType:
        return Fail("no file type was chosen");
    case Kind::Failed:
        // The module's message has been shown; the cause follows it.
        if (outcome.outOfMemory) return Fail("out of memory; stopped");
        if (outcome.failure.empty()) return 1;
        return Fail(outcome.path.empty() ? outcome.failure : "saving " + outcome.path + ": " + outcome.failure);
    case Kind::LocationUnknown:
    case Kind::SourceMissing:
    case Kind::CopyFailed:
        return 1;  // the module's or the shell's message has said why
    case Kind::None:
        return Fail("the module made no save");
    }
    return 1;
}

int RunPageCommand(Way way, const CommandArgs& commandArgs)
{
    std::string problem;
    auto parsed = ParseArgs(way, commandArgs, problem);
    if (!parsed) return Usage(way, problem);

    SetConsoleQuiet(parsed->quiet);
    // The run's time bound ends transfers and the save as a cancel does.
    parsed->timeBound = std::make_shared<RunTimeBound>(parsed->timeoutSeconds);
    net::TransferCancelScope timeBound([bound = parsed->timeBound] { return bound->Passed(); });
    // The toolbar button's module is loaded while the page loads.
    std::optional<OwnModuleLoad> moduleLoad;
    if (way == Way::ToolbarButton) moduleLoad.emplace();
    auto browser = WebBrowser::Create();
    try {
        NavigateShowingProgress(*browser, parsed->url);
    } catch (const html::LoadCancelled&) {
        return Fail((parsed->timeBound->Passed() ? parsed->timeBound->Reason() : "loading cancelled") +
                    "; nothing was saved");
    } catch (const html::PageLoadError& failure) {
        return Fail(failure.what());
    }
    auto document = html::ShownDocument(*browser);
    if (!document) return NoDocument(*parsed);

    SetConsoleFileDialogAnswers(parsed->answers);
    if (moduleLoad) moduleLoad->Wait();
    ComPtr<IPagestowHost> object =
        way == Way::ToolbarButton ? PressToolbarButton(browser, problem) : RunMenuScript(document);
    if (!object) return problem.empty() ? 1 : Fail(problem);
    SaveRequestOutcome outcome;
    object->GetLastRequestOutcome(&outcome);
    return Report(outcome, *parsed);
}

} // namespace

int RunSaveCommand(const CommandArgs& args) { return RunPageCommand(Way::ToolbarButton, args); }

int RunMenuCommand(const CommandArgs& args) { return RunPageCommand(Way::ContextMenu, args); }
