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
// command its exit status and its closing lines. Several addresses make a
// batch (batch_save.h), which runs this command once for each.
//
// A page the user's own browser hands over (handed_page.h) is saved the
// same way, but that its documents are those the browser made.
#include "host/commands.h"

#include "browser/pagestow_host.h"
#include "host/batch_save.h"
#include "host/command_usage.h"
#include "host/exit_status.h"
#include "host/handed_page.h"
#include "host/loading_window.h"
#include "host/own_module.h"
#include "host/page_report.h"
#include "host/remembered_stamps.h"
#include "host/page_engine.h"
#include "host/save_feedback.h"
#include "host/save_options.h"
#include "host/saved_pages.h"
#include "module/interfaces.h"
#include "platform/com/class_registry.h"
#include "platform/com/com_error.h"
#include "platform/com/text.h"
#include "platform/html/frame_documents.h"
#include "platform/html/page_loader.h"
#include "platform/html/web_browser.h"
#include "platform/net/transfer_cancel.h"
#include "platform/net/transfer_options.h"
#include "platform/net/url_functions.h"
#include "platform/ui/console.h"
#include "platform/ui/desktop.h"
#include "platform/ui/message_box.h"
#include "ui/save_dialog.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <system_error>

namespace {

namespace fs = std::filesystem;
using Kind = SaveRequestOutcome::Kind;

int Usage(Way way, const std::string& problem)
{
    if (!problem.empty()) std::fprintf(stderr, "pagestower %s: %s\n", CommandName(way), problem.c_str());
    PrintUsageLine(stderr, UsageOf(CommandName(way)));
    return kExitUsage;
}

// The sizes of the file at `path` and of everything below `folder`.
std::uint64_t BytesWritten(const std::string& path, const std::string& folder)
{
    std::error_code error;
    std::uint64_t bytes = fs::is_regular_file(path, error) ? fs::file_size(path, error) : 0;
    if (folder.empty() || !fs::is_directory(folder, error)) return bytes;
    for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        if (it->is_regular_file(error)) bytes += it->file_size(error);
    return bytes;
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

// One page's save: it loads the page, runs the module's save request and
// tells its outcome, as a line on the terminal, an exit status and the
// report line of --report.
class PageSave {
public:
    // With `handed`, the page is the one the user's browser handed over,
    // not loaded from its address.
    explicit PageSave(const SaveArgs& args, HandedPage* handed = nullptr)
        : args_(args), handed_(handed), started_(Clock::now())
    {
        report_.address = RemoveUserInfo(args.urls.front());
    }

    // The exit status; the report is written meanwhile.
    int Run()
    {
        const int status = Save();
        report_.status = status;
        if (!claimed_.empty() && status != kExitSaved) ReleasePageName(claimed_);
        if (status == kExitSaved && !report_.skipped && !report_.file.empty()) MarkOrigin(report_.file, report_.address);
        report_.seconds = std::chrono::duration<double>(Clock::now() - started_).count();
        return WriteReport() ? status : kExitFileError;
    }

    const PageReport& Report() const { return report_; }

private:
    using Clock = std::chrono::steady_clock;

    // Prints the one line a failure gives and keeps it for the report.
    int Fail(int status, const std::string& reason)
    {
        std::fprintf(stderr, "pagestower: %s\n", reason.c_str());
        return Failed(status, reason);
    }
    // A failure whose message has been shown already.
    int Failed(int status, const std::string& reason)
    {
        report_.reason = reason;
        return status;
    }

    int Save();
    void Load(WebBrowser& browser, const html::LoadOptions& options);
    bool ReadyToSave(int& status);
    bool AlreadySaved();
    int SaveShownPage(const ComPtr<WebBrowser>& browser, const ComPtr<IHTMLDocument2>& document);
    int Report(const SaveRequestOutcome& outcome);
    // Why the dialog gave no file although nobody cancelled it;
    // `archiveUnavailable` says why the archive type was not offered, when
    // it was not.
    int ReportNoFile(const FileDialogEnd& end, const std::string& archiveUnavailable);
    int ReportComplete(const SaveRequestOutcome& outcome);
    int ReportArchive(const SaveRequestOutcome& outcome);
    int NoDocument() { return Fail(kExitFailed, "cannot load " + report_.address + ": the browser shows no document"); }
    // "save cancelled", or why the time bound ended the save, and its status.
    int Stopped(const std::string& after)
    {
        if (timeBound_->Passed()) return Fail(kExitNetworkError, timeBound_->Reason() + after);
        return Fail(kExitCancelled, "save cancelled" + after);
    }
    bool WriteReport() const;

    const SaveArgs& args_;
    HandedPage* handed_;
    Clock::time_point started_;
    PageReport report_;
    std::shared_ptr<RunTimeBound> timeBound_;
    std::string claimed_;  // the name taken in -P's folder
};

// What must hold before the page is loaded: the files the options name
// can be read, the folder of -P is there. False with `status` set when not.
bool PageSave::ReadyToSave(int& status)
{
    const net::TransferOptions& options = net::CurrentTransferOptions();
    const std::pair<const std::string&, const char*> inputs[] = {{options.cookieFile, "cookies"},
                                                                 {options.caFile, "certificates"}};
    for (const auto& [file, what] : inputs) {
        if (file.empty() || std::ifstream(file).good()) continue;
        status = Fail(kExitFileError, std::string("cannot read ") + what + " from " + file + ": " + std::strerror(errno));
        return false;
    }
    std::error_code error;
    if (!args_.folder.empty() && !fs::is_directory(args_.folder, error) && !fs::create_directories(args_.folder, error)) {
        status = Fail(kExitFileError, "cannot make the folder " + args_.folder + ": " + error.message());
        return false;
    }
    return true;
}

// --no-clobber: whether the address's file is there already.
bool PageSave::AlreadySaved()
{
    if (!args_.noClobber) return false;
    std::error_code error;
    if (args_.answers.fileName) {
        if (!fs::exists(*args_.answers.fileName, error)) return false;
        report_.file = *args_.answers.fileName;
    } else {
        report_.file = FileSavedFrom(args_.folder.empty() ? "." : args_.folder, report_.address);
        if (report_.file.empty()) return false;
    }
    report_.skipped = true;
    if (!args_.quiet) std::printf("%s is saved already as %s; skipped (--no-clobber)\n", report_.address.c_str(),
                                  report_.file.c_str());
    return true;
}

int PageSave::Save()
{
    int status = kExitSaved;
    if (!ReadyToSave(status)) return status;
    if (AlreadySaved()) return kExitSaved;
    // A login header goes to the site the user named.
    net::CurrentTransferOptions().loginSite = args_.urls.front();
    SetConsoleQuiet(args_.quiet);
    // The run's time bound ends transfers and the save as a cancel does.
    timeBound_ = std::make_shared<RunTimeBound>(args_.timeoutSeconds);
    net::TransferCancelScope timeBound([bound = timeBound_] { return bound->Passed(); });
    // The toolbar button's module is loaded while the page loads.
    std::optional<OwnModuleLoad> moduleLoad;
    if (args_.way == Way::ToolbarButton) moduleLoad.emplace();
    auto browser = WebBrowser::Create();
    html::LoadOptions load;
    std::vector<std::string> notes;
    std::string problem;
    // A handed page's documents hold what its scripts built already, as
    // the live engine's do: its scripts are left out.
    if (handed_) load.scripts = false;
    else if (!MakeLoadOptions(args_.engine, args_.timeoutSeconds, load, notes, problem)) return Fail(kExitFailed, problem);
    // What the engine tells of the load: before it, and once it is done.
    const auto tell = [&] {
        if (!args_.quiet)
            for (const std::string& note : notes) std::fprintf(stderr, "pagestower: %s\n", note.c_str());
        notes.clear();
    };
    tell();
    try {
        LoadShowingProgress([&](const html::LoadOptions& options) { Load(*browser, options); }, load);
    } catch (const html::LoadCancelled&) {
        if (timeBound_->Passed()) return Fail(kExitNetworkError, timeBound_->Reason() + "; nothing was saved");
        return Fail(kExitCancelled, "loading cancelled; nothing was saved");
    } catch (const html::PageLoadError& failure) {
        return Fail(StatusOfLoadFailure(failure, args_.urls.front()), failure.what());
    }
    tell();
    auto document = html::ShownDocument(*browser);
    if (!document) return NoDocument();
    if (moduleLoad) moduleLoad->Wait();
    return SaveShownPage(browser, document);
}

void PageSave::Load(WebBrowser& browser, const html::LoadOptions& options)
{
    if (!handed_) return browser.Navigate(args_.urls.front(), options);
    browser.Show(html::MakeFrameDocuments(std::move(handed_->frames), handed_->address, options), handed_->address);
}

// The module's save request for the page the browser shows.
int PageSave::SaveShownPage(const ComPtr<WebBrowser>& browser, const ComPtr<IHTMLDocument2>& document)
{
    ConsoleFileDialogAnswers answers = args_.answers;
    std::optional<RememberedStamps> stamps;
    if (!args_.folder.empty()) {
        // Into the folder under the proposed name, taken for this save.
        answers.folder = args_.folder;
        answers.claim = [this](std::string& path) {
            if (!ClaimPageName(path)) return false;
            claimed_ = path;
            return true;
        };
        answers.replaceExisting = true;
        answers.checks = {{CSaveDialog::kDateStampText, false}, {CSaveDialog::kTimeStampText, false}};
        stamps.emplace();
    }
    SetConsoleFileDialogAnswers(std::move(answers));
    std::string problem;
    ComPtr<IPagestowHost> object =
        args_.way == Way::ToolbarButton ? PressToolbarButton(browser, problem) : RunMenuScript(document);
    if (!object) return problem.empty() ? Failed(kExitFailed, "the module could not be reached") : Fail(kExitFailed, problem);
    SaveRequestOutcome outcome;
    object->GetLastRequestOutcome(&outcome);
    return Report(outcome);
}

int PageSave::ReportNoFile(const FileDialogEnd& end, const std::string& archiveUnavailable)
{
    const char* command = CommandName(args_.way);
    switch (end.refusal) {
    case FileDialogRefusal::None:
        return Fail(kExitCancelled, "save cancelled; nothing was saved");
    case FileDialogRefusal::NoName:
        std::fprintf(stderr, "pagestower %s: no terminal to ask for the file name on; give -o FILE\n", command);
        return Failed(kExitUsage, "no terminal to ask for the file name on; give -o FILE");
    case FileDialogRefusal::TypeNotOffered: {
        const std::string why = end.detail == "mht" && !archiveUnavailable.empty() ? ": " + archiveUnavailable : "";
        const std::string reason = "the type '" + end.detail + "' is not offered for this page" + why;
        std::fprintf(stderr, "pagestower %s: %s\n", command, reason.c_str());
        return Failed(kExitUsage, reason);
    }
    case FileDialogRefusal::NameRejected:
        return Fail(kExitFileError, end.detail);
    case FileDialogRefusal::ReplaceRefused:
        return Fail(kExitFileError, end.detail + " exists; give --overwrite to replace it");
    }
    return kExitFailed;
}

int PageSave::ReportComplete(const SaveRequestOutcome& outcome)
{
    const std::string& path = outcome.path;
    const std::string& folder = outcome.folder;
    std::error_code error;
    report_.savedFiles = outcome.report.savedFiles;
    report_.failedFiles = outcome.report.failures.size();
    report_.bytes = BytesWritten(path, folder);
    // The folder is made only when a file goes in.
    const bool withFiles = fs::is_directory(folder, error) && !fs::is_empty(folder, error);
    switch (outcome.complete) {
    case SaveOutcome::PageWritten:
        if (!args_.quiet && withFiles) std::printf("saved %s\n  with its files in %s\n", path.c_str(), folder.c_str());
        else if (!args_.quiet) std::printf("saved %s\n", path.c_str());
        std::fflush(stdout);
        PrintSaveSummary(outcome.report, args_.quiet);
        return kExitSaved;
    case SaveOutcome::FrameNotWritten:
        PrintSaveSummary(outcome.report, args_.quiet);
        return Fail(kExitFileError, "saved " + path + ", but not every frame of the page (see above)");
    case SaveOutcome::Cancelled:
        return Stopped(withFiles ? "; what was saved so far stays in " + folder : "; nothing was saved");
    case SaveOutcome::FolderNotCreated:
        // The message box has said why.
        return Failed(kExitFileError, "cannot create the folder " + folder);
    case SaveOutcome::NoDocument:
        return NoDocument();
    case SaveOutcome::NoPageInfo:
        return Fail(kExitFailed, "cannot save " + report_.address + ": the page could not be analysed");
    case SaveOutcome::PageNotWritten:
        return Fail(kExitFileError, "cannot write " + path + (withFiles ? " (its resources are in " + folder + ")" : ""));
    }
    return kExitFailed;
}

int PageSave::ReportArchive(const SaveRequestOutcome& outcome)
{
    switch (outcome.archive) {
    case ArchiveOutcome::ArchiveWritten:
        report_.savedFiles = 1;
        report_.bytes = BytesWritten(outcome.path, "");
        if (!args_.quiet) std::printf("saved %s\n", outcome.path.c_str());
        return kExitSaved;
    case ArchiveOutcome::Cancelled:
        return Stopped("; nothing was saved");
    case ArchiveOutcome::PageNotFetched:
        // The message box has said why.
        return Failed(kExitNetworkError, "the page could not be fetched for the archive");
    case ArchiveOutcome::NoDocument:
        return NoDocument();
    }
    return kExitFailed;
}

// The exit status and closing lines of the request's outcome.
int PageSave::Report(const SaveRequestOutcome& outcome)
{
    report_.file = outcome.path;
    switch (outcome.kind) {
    case Kind::CompletePage:
        return ReportComplete(outcome);
    case Kind::WebArchive:
        return ReportArchive(outcome);
    case Kind::Copied:
        report_.savedFiles = 1;
        report_.bytes = BytesWritten(outcome.path, "");
        if (!args_.quiet) std::printf("saved %s\n", outcome.path.c_str());
        return kExitSaved;
    case Kind::NoFileChosen:
        return ReportNoFile(LastFileDialogEnd(), outcome.archiveUnavailable);
    case Kind::NoDocument:
        return NoDocument();
    case Kind::NoType:
        return Fail(kExitFailed, "no file type was chosen");
    case Kind::Failed:
        // The module's message has been shown; the cause follows it.
        if (outcome.outOfMemory) return Fail(kExitFailed, "out of memory; stopped");
        if (outcome.failure.empty()) return Failed(kExitFailed, "Sorry, unexpected failure");
        return Fail(kExitFailed,
                    outcome.path.empty() ? outcome.failure : "saving " + outcome.path + ": " + outcome.failure);
    case Kind::LocationUnknown:
        return Failed(kExitFailed, "File location unknown");
    case Kind::SourceMissing:
        return Failed(kExitFileError, "Source file does not exist");
    case Kind::ArchiveUnavailable:
        // The module's message has said why.
        return Failed(kExitFailed, "No web archive can be made of this page: " + outcome.archiveUnavailable);
    case Kind::CopyFailed:
        // The shell's message has said why.
        return Failed(kExitFileError, "the file could not be copied");
    case Kind::None:
        return Fail(kExitFailed, "the module made no save");
    }
    return kExitFailed;
}

// The report line of --report, in place of what FILE held ("-" for
// standard output). False, with the reason printed, when it cannot be
// written.
bool PageSave::WriteReport() const
{
    if (args_.reportFile.empty()) return true;
    const std::string line = ToJsonLine(report_) + "\n";
    if (args_.reportFile == "-") {
        std::fputs(line.c_str(), stdout);
        return std::fflush(stdout) == 0;
    }
    std::ofstream out(args_.reportFile, std::ios::binary | std::ios::trunc);
    out << line;
    out.flush();
    if (out) return true;
    std::fprintf(stderr, "pagestower: cannot write the report %s: %s\n", args_.reportFile.c_str(), std::strerror(errno));
    return false;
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
    return PageSave(*parsed).Run();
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
    PageSave save(args, &page);
    save.Run();
    net::CurrentTransferOptions().cookies.clear();
    return save.Report();
}
