// pagestower save URL: loads the page as the browser would, asks in the
// save dialog where and how to save it (or takes the answers from the
// command line), then saves it in the chosen form: complete (the page file
// and its "_files" folder) or as a web archive.
#include "host/commands.h"

#include "host/save_feedback.h"
#include "pipelines/complete_page_pipeline.h"
#include "pipelines/web_archive_pipeline.h"
#include "platform/com/com_error.h"
#include "platform/com/text.h"
#include "platform/html/page_loader.h"
#include "platform/html/web_browser.h"
#include "platform/net/content_limits.h"
#include "platform/net/transfer_cancel.h"
#include "platform/net/transfer_options.h"
#include "platform/net/url_functions.h"
#include "platform/ui/console.h"
#include "platform/ui/file_dialog.h"
#include "platform/ui/message_box.h"
#include "saving/file_naming.h"
#include "ui/save_dialog.h"

#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <system_error>

namespace {

namespace fs = std::filesystem;

constexpr char kUsage[] =
    "usage: pagestower save URL [-o FILE] [--type htm|mht] [--date-stamp|--no-date-stamp]\n"
    "                           [--time-stamp|--no-time-stamp] [--overwrite] [--quiet]\n"
    "                           [--timeout SECONDS] [--transfer-timeout SECONDS] [--max-text-size MB]";
constexpr char kDialogTitle[] = "Save Web Page - Tarvolen Pagestower";
constexpr std::size_t kProposedNameLength = 60;

struct SaveArgs {
    std::string url;
    std::string shownUrl;  // the address as messages show it: without credentials
    ConsoleFileDialogAnswers answers;
    bool quiet = false;
    long timeoutSeconds = 1800;  // the whole run; 0 for no bound
    std::shared_ptr<RunTimeBound> timeBound;
};

int Fail(const std::string& reason)
{
    std::fprintf(stderr, "pagestower: %s\n", reason.c_str());
    return 1;
}

// "save cancelled", or why the time bound ended the save.
std::string Stopped(const SaveArgs& args)
{
    return args.timeBound->Passed() ? args.timeBound->Reason() : "save cancelled";
}

int SaveComplete(ComPtr<IHTMLDocument2> document, const std::string& path, const SaveArgs& args)
{
    const std::string folder = CompanionFolder(path);
    std::error_code error;
    SaveReport report;
    switch (SaveCompletePage(std::move(document), path, &report)) {
    case SaveOutcome::PageWritten:
        if (!args.quiet) std::printf("saved %s\n  with its files in %s\n", path.c_str(), folder.c_str());
        std::fflush(stdout);
        PrintSaveSummary(report, args.quiet);
        return 0;
    case SaveOutcome::FrameNotWritten:
        PrintSaveSummary(report, args.quiet);
        return Fail("saved " + path + ", but not every frame of the page (see above)");
    case SaveOutcome::Cancelled:
        return Fail(fs::exists(folder, error) ? Stopped(args) + "; what was saved so far stays in " + folder
                                              : Stopped(args) + "; nothing was saved");
    case SaveOutcome::FolderNotCreated:
        return 1;  // the message box has said why
    case SaveOutcome::NoDocument:
        return Fail("cannot load " + args.shownUrl + ": the browser shows no document");
    case SaveOutcome::NoPageInfo:
        return Fail("cannot save " + args.shownUrl + ": the page could not be analysed");
    case SaveOutcome::PageNotWritten:
        return Fail("cannot write " + path + " (its resources are in " + folder + ")");
    }
    return 1;
}

int SaveArchive(ComPtr<IHTMLDocument2> document, const std::string& path, const SaveArgs& args)
{
    // An archive is one file: it goes into a folder that is there.
    const fs::path folder = fs::path(path).parent_path();
    std::error_code error;
    if (!fs::is_directory(folder, error))
        return Fail("cannot write " + path + ": there is no folder " + folder.string());
    switch (SaveWebArchive(std::move(document), path)) {
    case ArchiveOutcome::ArchiveWritten:
        if (!args.quiet) std::printf("saved %s\n", path.c_str());
        return 0;
    case ArchiveOutcome::Cancelled:
        return Fail(Stopped(args) + "; nothing was saved");
    case ArchiveOutcome::PageNotFetched:
        return 1;  // the message box has said why
    case ArchiveOutcome::NoDocument:
        return Fail("cannot load " + args.shownUrl + ": the browser shows no document");
    }
    return 1;
}

// The forms a page is saved in, in the order the dialog lists them; each
// save returns the command's exit status.
struct SaveType {
    const char* label;
    const char* pattern;
    int (*save)(ComPtr<IHTMLDocument2> document, const std::string& path, const SaveArgs& args);
};

const SaveType kSaveTypes[] = {
    {"Web Page, complete (*.htm;*.html)", "*.htm", SaveComplete},
    {"Web Archive, single file(*.mht)", "*.mht", SaveArchive},
};

// The dialog's type list: label and pattern of each type, each ending in a
// zero, and an empty label at the end.
std::string FilterList()
{
    std::string list;
    for (const auto& type : kSaveTypes) {
        list += type.label;
        list += '\0';
        list += type.pattern;
        list += '\0';
    }
    return list + '\0';
}

int Usage(const std::string& problem)
{
    if (!problem.empty()) std::fprintf(stderr, "pagestower save: %s\n", problem.c_str());
    std::fprintf(stderr, "%s\n", kUsage);
    return 2;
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
std::optional<SaveArgs> ParseArgs(const CommandArgs& args, std::string& problem)
{
    SaveArgs parsed;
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

// The name the dialog proposes: the page's title made a valid file name
// (dots too, so that it has no extension of its own), at most 60
// characters, or "Untitled".
std::string ProposedName(IHTMLDocument2& document)
{
    std::wstring title;
    document.get_title(&title);
    std::string name = MakeValidFileName(Narrow(title), true);
    name = std::string(Utf8Prefix(name, kProposedNameLength));
    return name.empty() ? "Untitled" : name;
}

void Propose(CSaveDialog& dialog, const std::string& name)
{
    std::strncpy(dialog.m_szFileName, name.c_str(), sizeof dialog.m_szFileName - 1);
}

// Why the dialog gave no file although nobody cancelled it.
int ReportNoFile(const FileDialogEnd& end)
{
    switch (end.refusal) {
    case FileDialogRefusal::None:
        return Fail("save cancelled; nothing was saved");
    case FileDialogRefusal::NoName:
        std::fprintf(stderr, "pagestower save: no terminal to ask for the file name on; give -o FILE\n");
        return 2;
    case FileDialogRefusal::TypeNotOffered:
        std::fprintf(stderr, "pagestower save: the type '%s' is not offered for this page\n", end.detail.c_str());
        return 2;
    case FileDialogRefusal::NameRejected:
        return Fail(end.detail);
    case FileDialogRefusal::ReplaceRefused:
        return Fail(end.detail + " exists; give --overwrite to replace it");
    }
    return 1;
}

} // namespace

int RunSaveCommand(const CommandArgs& args)
{
    std::string problem;
    auto parsed = ParseArgs(args, problem);
    if (!parsed) return Usage(problem);

    SetConsoleQuiet(parsed->quiet);
    // The run's time bound ends transfers and the save as a cancel does.
    parsed->timeBound = std::make_shared<RunTimeBound>(parsed->timeoutSeconds);
    net::TransferCancelScope timeBound([bound = parsed->timeBound] { return bound->Passed(); });
    auto browser = WebBrowser::Create();
    try {
        NavigateShowingProgress(*browser, parsed->url);
    } catch (const html::LoadCancelled&) {
        return Fail((parsed->timeBound->Passed() ? parsed->timeBound->Reason() : "loading cancelled") +
                    "; nothing was saved");
    } catch (const html::PageLoadError& failure) {
        return Fail(failure.what());
    }
    ComPtr<IDispatch> shown;
    browser->get_Document(shown.put());
    auto document = QueryInterfaceAs<IHTMLDocument2>(shown);
    if (!document) return Fail("cannot load " + parsed->shownUrl + ": the browser shows no document");

    SetConsoleFileDialogAnswers(parsed->answers);
    const std::string filter = FilterList();
    CSaveDialog dialog;  // reads the stamp settings; writes them when it goes
    dialog.m_ofn.lpstrFilter = filter.c_str();
    dialog.m_ofn.nFilterIndex = 1;
    dialog.m_ofn.lpstrTitle = kDialogTitle;
    Propose(dialog, ProposedName(*document));
    // The time the dialog waits for its user does not count.
    parsed->timeBound->Pause();
    INT_PTR chosen = dialog.DoModal(nullptr);
    if (chosen != IDOK && CommDlgExtendedError() == FNERR_INVALIDFILENAME) {
        Propose(dialog, "Untitled");
        chosen = dialog.DoModal(nullptr);
    }
    parsed->timeBound->Resume();
    if (chosen != IDOK) return ReportNoFile(LastFileDialogEnd());
    const DWORD index = dialog.m_ofn.nFilterIndex;
    if (index == 0 || index > std::size(kSaveTypes)) return Fail("no file type was chosen");
    try {
        return kSaveTypes[index - 1].save(document, dialog.GetSavePath(), *parsed);
    } catch (const std::exception& failure) {
        if (IsOutOfMemory(failure)) throw;  // one line from main, nothing half-written
        // As the browser module's request flow reports any failure of a save.
        MessageBoxA(nullptr, "Sorry, unexpected failure", "Pagestower error", MB_ICONERROR);
        return 1;
    }
}
