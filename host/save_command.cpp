// pagestower save URL -o FILE: loads the page as the browser would, then
// saves it complete to FILE and FILE's "_files" folder, or as a web archive
// when FILE ends in ".mht" or --type mht is given.
#include "host/commands.h"

#include "pipelines/complete_page_pipeline.h"
#include "pipelines/web_archive_pipeline.h"
#include "platform/html/page_loader.h"
#include "platform/com/text.h"
#include "platform/html/web_browser.h"
#include "platform/shell/path_functions.h"
#include "platform/ui/console.h"
#include "platform/ui/message_box.h"

#include <cstdio>
#include <exception>
#include <filesystem>
#include <system_error>

namespace {

namespace fs = std::filesystem;

constexpr char kUsage[] = "usage: pagestower save URL -o FILE [--type htm|mht] [--quiet] [--overwrite]";

struct SaveArgs {
    std::string url;
    std::string file;
    std::string type;  // "htm", "mht", or "" for the one FILE's extension names
    bool quiet = false;
    bool overwrite = false;
};

bool ParseArgs(const CommandArgs& args, SaveArgs& parsed)
{
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if ((arg == "-o" || arg == "--output") && i + 1 < args.size()) {
            parsed.file = args[++i];
        } else if (arg == "--type" && i + 1 < args.size() && (args[i + 1] == "htm" || args[i + 1] == "mht")) {
            parsed.type = args[++i];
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

// The save's type: as given, else an archive for a FILE ending in ".mht".
bool IsArchive(const SaveArgs& args)
{
    if (!args.type.empty()) return args.type == "mht";
    const std::size_t dot = shell::PathFindExtension(args.file);
    return dot < args.file.size() && AsciiLower(args.file.substr(dot)) == ".mht";
}

// FILE as the page file: `extension` added when it has none, made absolute
// so that the saved links are computed between full paths.
std::string PagePath(std::string file, const char* extension)
{
    if (shell::PathFindExtension(file) == file.size()) shell::PathAddExtension(file, extension);
    std::error_code error;
    fs::path absolute = fs::absolute(file, error);
    return error ? file : absolute.lexically_normal().string();
}

int Fail(const std::string& reason)
{
    std::fprintf(stderr, "pagestower: %s\n", reason.c_str());
    return 1;
}

// The archive's outcome as the command's exit status.
int ArchiveStatus(ArchiveOutcome outcome, const SaveArgs& parsed, const std::string& archive)
{
    switch (outcome) {
    case ArchiveOutcome::ArchiveWritten:
        if (!parsed.quiet) std::printf("saved %s\n", archive.c_str());
        return 0;
    case ArchiveOutcome::Cancelled:
        return Fail("save cancelled; nothing was saved");
    case ArchiveOutcome::PageNotFetched:
        return 1;  // the message box has said why
    case ArchiveOutcome::NoDocument:
        return Fail("cannot load " + parsed.url + ": the browser shows no document");
    }
    return 1;
}

} // namespace

int RunSaveCommand(const CommandArgs& args)
{
    SaveArgs parsed;
    if (!ParseArgs(args, parsed)) return 2;
    const bool archive = IsArchive(parsed);
    const std::string page = PagePath(parsed.file, archive ? ".mht" : ".htm");
    const std::string folder = CompanionFolder(page);

    // The page file is not replaced without being asked to.
    std::error_code error;
    if (fs::is_directory(page, error)) return Fail(page + " is a folder");
    if (fs::exists(fs::symlink_status(page, error)) && !parsed.overwrite)
        return Fail(page + " exists; give --overwrite to replace it");
    // An archive is one file: it goes into a folder that is there.
    const fs::path archiveFolder = fs::path(page).parent_path();
    if (archive && !fs::is_directory(archiveFolder, error))
        return Fail("cannot write " + page + ": there is no folder " + archiveFolder.string());

    SetConsoleQuiet(parsed.quiet);
    auto browser = WebBrowser::Create();
    try {
        browser->Navigate(parsed.url);
    } catch (const html::PageLoadError& failure) {
        return Fail(failure.what());
    }
    ComPtr<IDispatch> shown;
    browser->get_Document(shown.put());
    auto document = QueryInterfaceAs<IHTMLDocument2>(shown);
    if (!document) return Fail("cannot load " + parsed.url + ": the browser shows no document");

    SaveOutcome outcome;
    try {
        if (archive) return ArchiveStatus(SaveWebArchive(document, page), parsed, page);
        outcome = SaveCompletePage(document, page);
    } catch (const std::exception&) {
        // As the browser module's request flow reports any failure of a save.
        MessageBoxA(nullptr, "Sorry, unexpected failure", "Pagestower error", MB_ICONERROR);
        return 1;
    }
    switch (outcome) {
    case SaveOutcome::PageWritten:
        if (!parsed.quiet) std::printf("saved %s\n  with its files in %s\n", page.c_str(), folder.c_str());
        return 0;
    case SaveOutcome::Cancelled:
        return Fail(fs::exists(folder, error) ? "save cancelled; what was saved so far stays in " + folder
                                              : "save cancelled; nothing was saved");
    case SaveOutcome::FolderNotCreated:
        return 1;  // the message box has said why
    case SaveOutcome::NoDocument:
        return Fail("cannot load " + parsed.url + ": the browser shows no document");
    case SaveOutcome::NoPageInfo:
        return Fail("cannot save " + parsed.url + ": the page could not be analysed");
    case SaveOutcome::PageNotWritten:
        return Fail("cannot write " + page + " (its resources are in " + folder + ")");
    }
    return 1;
}
