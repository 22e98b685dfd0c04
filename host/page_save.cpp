/*
 * Saves one page, from the checks before loading to the finished report. Run wraps Save, which may
 * return early with an exit status at many points, and then does the closing work: it gives back a
 * claimed name after a failure, marks the saved file and takes the time. Save sets the shared
 * transfer and dialog settings, loads the page and hands it to the module by the toolbar or the
 * menu way. The module's result comes back as a SaveRequestOutcome, which Report and its helpers
 * turn into terminal lines, a status and fields of `report_`.
 */
#include "host/page_save.h"

#include "browser/pagestow_host.h"
#include "host/exit_status.h"
#include "host/loading_window.h"
#include "host/own_module.h"
#include "host/page_engine.h"
#include "host/saved_pages.h"
#include "module/interfaces.h"
#include "platform/com/class_registry.h"
#include "platform/com/com_error.h"
#include "platform/base/text.h"
#include "platform/html/frame_documents.h"
#include "platform/html/page_loader.h"
#include "platform/html/web_browser.h"
#include "platform/net/transfer_cancel.h"
#include "platform/net/transfer_options.h"
#include "platform/net/url_functions.h"
#include "platform/ui/console.h"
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

// The sizes of the file at `path` and of everything below `folder`.
std::uint64_t BytesWritten(const std::string& path, const std::string& folder)
{
    // The error-code overloads keep a missing file or unreadable folder from throwing: a missing
    // file counts as 0 and a failed walk step ends the loop. An empty `folder` limits the sum to
    // the one file.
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
    // Exec's result is not looked at here: what the save came to is read later from the returned
    // object with GetLastRequestOutcome.
    if (command.cmdf & OLECMDF_ENABLED) target->Exec(nullptr, 0, OLECMDEXECOPT_DODEFAULT, nullptr, nullptr);
    else problem = "the module's button is not enabled for this page";
    // The object outlives this call, so the site is taken back whether or not the command was
    // sent.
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
        // This way has no `problem` to fill, so SaveShownPage sees an empty one and records the
        // failure without printing a second message.
        MessageBoxA(nullptr, "Module ZoPagestow.Pagestow not installed", "Pagestower", MB_OK);
        return nullptr;
    }
    DISPID save = DISPID_UNKNOWN;
    object->GetIDsOfNames(GUID_NULL, {L"Save2"}, 0, &save);
    DISPPARAMS params;
    params.args.emplace_back(QueryInterfaceAs<IDispatch>(document).get());
    VARIANT result;
    object->Invoke(save, GUID_NULL, 0, DISPATCH_METHOD, &params, &result, nullptr, nullptr);
    // This must be the very object that was sent Save2, since the outcome is asked of it.
    return QueryInterfaceAs<IPagestowHost>(object);
}

} // namespace

// `args_` is a reference and `handed_` a plain pointer, so both must outlive this object. The
// clock starts at construction, not in Run.
PageSave::PageSave(const SaveArgs& args, std::string address, HandedPage* handed)
    : args_(args), address_(std::move(address)), handed_(handed), started_(Clock::now())
{
    report_.address = RemoveUserInfo(address_);
}

int PageSave::Run()
{
    const int status = Save();
    report_.status = status;
    std::error_code error;
    // A failed save gives its -P name back. The report drops the file only if nothing is at that
    // path afterwards, so a page saved without some of its frames can still be named.
    if (!claimed_.empty() && status != kExitSaved) {
        ReleasePageName(claimed_);
        if (report_.file == claimed_ && !fs::exists(claimed_, error)) report_.file.clear();
    }
    // The tests run left to right, so MarkOrigin is reached only for a new save that succeeded and
    // has a file; in the other cases `marked` is simply true. A failed mark leaves the status as
    // it is and gives a warning only under --no-clobber, which relies on the mark.
    const bool marked = status != kExitSaved || report_.skipped || report_.file.empty() ||
                        MarkOrigin(report_.file, report_.address);
    if (!marked && args_.noClobber)
        std::fprintf(stderr, "pagestower: warning: %s cannot be marked with its address (%s); --no-clobber will not "
                             "know it\n", report_.file.c_str(), std::strerror(errno));
    report_.seconds = std::chrono::duration<double>(Clock::now() - started_).count();
    return status;
}

int PageSave::Fail(int status, const std::string& reason)
{
    std::fprintf(stderr, "pagestower: %s\n", reason.c_str());
    return Failed(status, reason);
}

int PageSave::Failed(int status, const std::string& reason)
{
    report_.reason = reason;
    return status;
}

int PageSave::NoDocument()
{
    return Fail(kExitFailed, "cannot load " + report_.address + ": the browser shows no document");
}

// The time bound and the user's cancel end a save by the same route, so the bound is asked which
// it was: passed means the network error status, otherwise the cancelled one.
int PageSave::Stopped(const std::string& after)
{
    if (timeBound_->Passed()) return Fail(kExitNetworkError, timeBound_->Reason() + after);
    return Fail(kExitCancelled, "save cancelled" + after);
}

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
    std::string problem;
    if (args_.folder.empty() || MakeFolder(args_.folder, problem)) return true;
    status = Fail(kExitFileError, problem);
    return false;
}

// --no-clobber: whether the address's file is there already.
bool PageSave::AlreadySaved()
{
    if (!args_.noClobber) return false;
    std::error_code error;
    // With a file name given, mere existence is enough to skip, whatever page the file holds.
    // Without one, the folder is searched for a file saved from this address, with the current
    // folder standing in when -P is absent.
    if (args_.answers.fileName) {
        if (!fs::exists(*args_.answers.fileName, error)) return false;
        report_.file = *args_.answers.fileName;
    } else {
        // The address without credentials is the lookup key because Run marks files with that same
        // form.
        report_.file = FileSavedFrom(args_.folder.empty() ? "." : args_.folder, report_.address);
        if (report_.file.empty()) return false;
        report_.file = fs::absolute(report_.file, error).string();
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
    net::CurrentTransferOptions().loginSite = address_;
    SetConsoleQuiet(args_.quiet);
    // The run's time bound ends transfers and the save as a cancel does.
    timeBound_ = std::make_shared<RunTimeBound>(args_.timeoutSeconds);
    // The scope stays open until Save returns, so it covers the load and the module's save alike.
    // Its callback holds its own share of the bound.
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
    // Page after page, the built-in engine's connections serve the next
    // page's requests; Chromium makes its own.
    net::CurrentTransferOptions().keepConnections = args_.IsBatch() && load.engine == html::Engine::Builtin;
    // What the engine tells of the load: before it, and once it is done.
    const auto tell = [&] {
        if (!args_.quiet)
            for (const std::string& note : notes) std::fprintf(stderr, "pagestower: %s\n", note.c_str());
        // Emptied even when quiet, so the second call prints only what was added since the first.
        notes.clear();
    };
    tell();
    try {
        LoadShowingProgress([&](const html::LoadOptions& options) { Load(*browser, options); }, load);
    } catch (const html::LoadCancelled&) {
        // The exception is not asked who cancelled; the bound decides between the two statuses, as
        // in Stopped.
        if (timeBound_->Passed()) return Fail(kExitNetworkError, timeBound_->Reason() + "; nothing was saved");
        return Fail(kExitCancelled, "loading cancelled; nothing was saved");
    } catch (const html::PageLoadError& failure) {
        return Fail(StatusOfLoadFailure(failure, address_), failure.what());
    }
    tell();
    auto document = html::ShownDocument(*browser);
    if (!document) return NoDocument();
    // The module's load has to be finished before PressToolbarButton makes an object from it.
    if (moduleLoad) moduleLoad->Wait();
    return SaveShownPage(browser, document);
}

// The handed frames are moved out, so a handed page can be shown once only and Run must not be
// called again for it.
void PageSave::Load(WebBrowser& browser, const html::LoadOptions& options)
{
    if (!handed_) return browser.Navigate(address_, options);
    browser.Show(html::MakeFrameDocuments(std::move(handed_->frames), handed_->address, options), handed_->address);
}

// The module's save request for the page the browser shows.
int PageSave::SaveShownPage(const ComPtr<WebBrowser>& browser, const ComPtr<IHTMLDocument2>& document)
{
    // A copy, because `args_` is const and the additions for -P belong to this page alone.
    ConsoleFileDialogAnswers answers = args_.answers;
    if (!args_.folder.empty()) {
        // Into the folder under the proposed name, taken for this save.
        answers.folder = args_.folder;
        // The name is kept as it stands after the claim, for Run to release if the save fails. The
        // callback captures `this`, so it must not be called after this object is gone.
        answers.claim = [this](std::string& path) {
            if (!ClaimPageName(path)) return false;
            claimed_ = path;
            return true;
        };
        answers.replaceExisting = true;
        answers.checks = {{CSaveDialog::kDateStampText, false}, {CSaveDialog::kTimeStampText, false}};
        // A page from the web is saved complete unless --type says otherwise;
        // a local file keeps the types the dialog offers for it.
        const std::string scheme = SchemeOf(address_);
        if (!answers.fileType && (scheme == "http" || scheme == "https")) answers.fileType = "htm";
    }
    // The answers must be in place before the module is called, since its dialog takes them during
    // the request.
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
    // The usage refusals print the command's name themselves and then call Failed, as Fail would
    // print the reason a second time.
    const char* command = CommandName(args_.way);
    switch (end.refusal) {
    case FileDialogRefusal::None:
        return Fail(kExitCancelled, "save cancelled; nothing was saved");
    case FileDialogRefusal::NoName:
        std::fprintf(stderr, "pagestower %s: no terminal to ask for the file name on; give -o FILE\n", command);
        return Failed(kExitUsage, "no terminal to ask for the file name on; give -o FILE");
    case FileDialogRefusal::TypeNotOffered: {
        // Only a refused `mht` gets the archive's reason appended: if that reason is `x`, the line
        // ends in `is not offered for this page: x`. Another type ends without it.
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
    // The counts are taken before the outcome is looked at, so a cancelled or incomplete save also
    // reports what reached the disk.
    report_.savedFiles = outcome.report.savedFiles;
    report_.failedFiles = outcome.report.failures.size();
    report_.bytes = BytesWritten(path, folder);
    // The folder is made only when a file goes in.
    const bool withFiles = fs::is_directory(folder, error) && !fs::is_empty(folder, error);
    switch (outcome.complete) {
    case SaveOutcome::PageWritten:
        if (!args_.quiet && withFiles) std::printf("saved %s\n  with its files in %s\n", path.c_str(), folder.c_str());
        else if (!args_.quiet) std::printf("saved %s\n", path.c_str());
        // The line is flushed so that it comes before the summary even if that goes to standard
        // error.
        std::fflush(stdout);
        PrintSaveSummary(outcome.report, args_.quiet);
        // Failed resources leave the status at saved; they show in the report's `failedFiles`.
        return kExitSaved;
    case SaveOutcome::FrameNotWritten:
        // Printed before the failure line, which refers to it with `see above`.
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

int PageSave::SavedOneFile(const std::string& path)
{
    report_.savedFiles = 1;
    report_.bytes = BytesWritten(path, "");
    if (!args_.quiet) std::printf("saved %s\n", path.c_str());
    return kExitSaved;
}

int PageSave::ReportArchive(const SaveRequestOutcome& outcome)
{
    switch (outcome.archive) {
    case ArchiveOutcome::ArchiveWritten:
        return SavedOneFile(outcome.path);
    case ArchiveOutcome::Cancelled:
        return Stopped("; nothing was saved");
    case ArchiveOutcome::PageNotFetched:
        // The message box has said why.
        return Failed(kExitNetworkError, "the page could not be fetched for the archive");
    case ArchiveOutcome::NotWritten:
        return Fail(kExitFileError, "cannot write " + outcome.path + ": " + outcome.failure);
    case ArchiveOutcome::NoDocument:
        return NoDocument();
    }
    return kExitFailed;
}

// The exit status and closing lines of the request's outcome.
int PageSave::Report(const SaveRequestOutcome& outcome)
{
    // Set before the kind is looked at, so a failed save may carry a path too; Run clears it only
    // for a claimed name with nothing there.
    report_.file = outcome.path;
    // Where a message has been shown already, Failed only records the reason; Fail is used where a
    // line is still to be printed.
    switch (outcome.kind) {
    case Kind::CompletePage:
        return ReportComplete(outcome);
    case Kind::WebArchive:
        return ReportArchive(outcome);
    case Kind::Copied:
        return SavedOneFile(outcome.path);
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
    // The switch has no default, so a kind it does not name ends here as a failure.
    return kExitFailed;
}
