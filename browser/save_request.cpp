#include "browser/save_request.h"

#include "browser/pagestow.h"
#include "pipelines/complete_page_pipeline.h"
#include "pipelines/web_archive_pipeline.h"
#include "platform/com/com_error.h"
#include "platform/base/text.h"
#include "platform/html/address.h"
#include "platform/net/url_cracker.h"
#include "platform/ui/file_operation.h"
#include "platform/shell/path_functions.h"
#include "platform/ui/file_dialog.h"
#include "platform/ui/message_box.h"
#include "platform/ui/window.h"
#include "saving/file_naming.h"
#include "ui/save_dialog.h"

#include <cstring>

namespace {

using Kind = SaveRequestOutcome::Kind;

constexpr char kUntitled[] = "Untitled";

// Sets the wait cursor and gives the one it replaced back on every way out.
class WaitCursor {
public:
    WaitCursor() : previous_(SetCursor(LoadCursorA(nullptr, IDC_WAIT))) {}
    ~WaitCursor() { SetCursor(previous_); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;

private:
    HCURSOR previous_;
};

std::string BothTypesFilter()
{
    return std::string(kCompletePageTypeLabel) + '\0' + kCompletePageTypePattern + '\0' + kWebArchiveTypeLabel +
           '\0' + kWebArchiveTypePattern + '\0' + '\0';
}

void Propose(CSaveDialog& dialog, const std::string& name)
{
    std::strncpy(dialog.m_szFileName, name.c_str(), sizeof dialog.m_szFileName - 1);
}

// Fills in the dialog and runs it, once more proposing "Untitled" when the
// proposed name cannot name a file. True when a name was accepted.
bool RunDialog(CSaveDialog& dialog, const std::string& filter, DWORD typeIndex, const std::string& proposedName)
{
    dialog.m_ofn.lpstrFilter = filter.c_str();
    dialog.m_ofn.nFilterIndex = typeIndex;
    dialog.m_ofn.lpstrTitle = kSaveDialogTitle;
    Propose(dialog, proposedName);
    HWND owner = GetActiveWindow();
    if (dialog.DoModal(owner) == IDOK) return true;
    if (CommDlgExtendedError() != FNERR_INVALIDFILENAME) return false;
    Propose(dialog, kUntitled);
    return dialog.DoModal(owner) == IDOK;
}

// The request's one answer to the exception being handled: "Sorry,
// unexpected failure", and the outcome keeps what was raised. Memory that
// ran out is no failure nobody foresaw, and a message box would need more
// of it: the outcome alone says it, for the browser to tell. Called only
// from a catch block.
void ReportUnexpectedFailure(SaveRequestOutcome& outcome)
{
    outcome.kind = Kind::Failed;
    try {
        throw;
    } catch (const std::exception& failure) {
        outcome.failure = failure.what();
        outcome.outOfMemory = IsOutOfMemory(failure);
    } catch (...) {
        // Nothing to tell of it but the message.
    }
    if (!outcome.outOfMemory) MessageBoxA(nullptr, "Sorry, unexpected failure", "Pagestower error", MB_ICONERROR);
}

// The types a local file with `extension` (lower case) is offered in: an
// HTML page complete, and as an archive where one is offered; an archive
// as one; any other file in its own type.
std::string LocalFileFilter(const std::string& extension, bool archiveOffered)
{
    if (extension == ".htm" || extension == ".html")
        return archiveOffered ? BothTypesFilter() : OneTypeFilter(kCompletePageTypeLabel, kCompletePageTypePattern);
    if (extension == ".mht") return OneTypeFilter(kWebArchiveTypeLabel, kWebArchiveTypePattern);
    return OwnTypeFilter(extension);
}

// The extension of a local file's path, with its dot, in lower case; ""
// when it has none.
std::string LocalExtension(const std::string& path)
{
    return AsciiLower(path.substr(shell::PathFindExtension(path)));
}

} // namespace

std::string GetDefaultFileName(IHTMLDocument2& document)
{
    std::wstring title;
    document.get_title(&title);
    const std::string text = Narrow(title);
    if (text.empty()) return kUntitled;
    return MakeValidFileName(text, true);
}

std::string OneTypeFilter(const std::string& label, const std::string& pattern)
{
    return label + '\0' + pattern + '\0' + '\0';
}

std::string OwnTypeFilter(const std::string& extension)
{
    return OneTypeFilter("(*" + extension + ")", "*" + extension);
}

std::string StampedSavePath(const std::string& chosen, const std::string& stamp, const std::string& extension)
{
    const std::size_t dot = shell::PathFindExtension(chosen);
    std::string path = chosen.substr(0, dot) + stamp + chosen.substr(dot);
    if (!extension.empty()) shell::PathAddExtension(path, extension);
    return path;
}

bool CopyFileWithShell(const std::string& source, const std::string& target, const std::string& progressTitle)
{
    // Lists of one path each, ending in two zeros. A path may hold any
    // character but the zero, so nothing in it is taken for a separator.
    const std::string from = source + '\0' + '\0';
    const std::string to = target + '\0' + '\0';
    SHFILEOPSTRUCTA operation;
    operation.hwnd = GetForegroundWindow();
    operation.wFunc = FO_COPY;
    operation.pFrom = from.c_str();
    operation.pTo = to.c_str();
    operation.fFlags = FOF_NOCONFIRMATION | FOF_SIMPLEPROGRESS | FOF_NOCONFIRMMKDIR;
    operation.lpszProgressTitle = progressTitle.c_str();
    return SHFileOperationA(&operation) == 0;
}

HRESULT CPagestow::SaveDocument(ComPtr<IHTMLDocument2> document)
{
    outcome_ = SaveRequestOutcome();
    if (!document) {
        outcome_.kind = Kind::NoDocument;
        return E_INVALIDARG;
    }
    WaitCursor cursor;
    try {
        RunRequest(*document);
    } catch (...) {
        ReportUnexpectedFailure(outcome_);
    }
    return S_OK;
}

void CPagestow::RunRequest(IHTMLDocument2& document)
{
    std::wstring url;
    document.get_URL(&url);
    const std::string address = Narrow(url);
    const std::string proposedName(Utf8Prefix(GetDefaultFileName(document), kProposedNameLength));
    // The scheme is read from the address as it stands: decoding it first
    // would make an address holding "%25zz" uncrackable, and a page the
    // browser loaded unsavable.
    net::CUrl cracked;
    const bool known = cracked.CrackUrl(address) && cracked.GetScheme() != net::UrlScheme::kUnknown;
    if (!known) {
        MessageBoxA(nullptr, "File location unknown", "Pagestower", MB_ICONINFORMATION);
        outcome_.kind = Kind::LocationUnknown;
        return;
    }
    outcome_.archiveUnavailable = ArchiveUnavailable();
    if (cracked.GetScheme() == net::UrlScheme::kFile) SaveLocalFile(document, address, proposedName);
    else SaveWebPage(document, proposedName);
}

// The archive is built from what the browser loaded, not fetched anew by
// the message object: a page shown over https, or from a file, is archived
// like one shown over http.
std::string CPagestow::ArchiveUnavailable() const
{
    if (cdoAvailable) return {};
    // Only the toolbar button's object has a site to make them at.
    if (cdoFailure.empty()) return "the context menu saves complete pages only";
    std::string why = cdoFailure;
    if (!why.empty() && why.back() == '.') why.pop_back();
    return "the web-archive objects are not available (" + why + ")";
}

bool CPagestow::RefusedArchiveName(const std::string& path)
{
    if (AsciiLower(path.substr(shell::PathFindExtension(path))) != ".mht") return false;
    const std::string text = "No web archive can be made of this page: " + outcome_.archiveUnavailable + ".";
    MessageBoxA(nullptr, text.c_str(), "Pagestower", MB_ICONINFORMATION);
    outcome_.kind = Kind::ArchiveUnavailable;
    return true;
}

void CPagestow::SaveWebPage(IHTMLDocument2& document, const std::string& proposedName)
{
    const bool archiveOffered = cdoAvailable;
    if (!archiveOffered) FilterIndex = 1;
    const std::string filter =
        archiveOffered ? BothTypesFilter() : OneTypeFilter(kCompletePageTypeLabel, kCompletePageTypePattern);
    CSaveDialog dialog;  // reads the stamp settings; writes them when it goes
    dialog.SetSavePathRule([](const std::string& chosen, DWORD type, const std::string& stamp) {
        return StampedSavePath(chosen, stamp, type == 1 ? ".htm" : type == 2 ? ".mht" : "");
    });
    if (!RunDialog(dialog, filter, FilterIndex, proposedName)) {
        outcome_.kind = Kind::NoFileChosen;
        return;
    }
    FilterIndex = dialog.m_ofn.nFilterIndex;
    outcome_.path = dialog.GetSavePath();
    if (FilterIndex == 1) {
        if (!archiveOffered && RefusedArchiveName(outcome_.path)) return;
        SaveComplete(document, outcome_.path);
    } else if (FilterIndex == 2 && archiveOffered) {
        SaveArchive(document, outcome_.path);
    } else {
        outcome_.kind = Kind::NoType;
    }
}

void CPagestow::SaveLocalFile(IHTMLDocument2& document, const std::string& address, const std::string& proposedName)
{
    // The browser layer's own reading of its file addresses: percent escapes
    // decoded after the address is split, so an escaped "?" or "#" stays
    // part of the file's name.
    const std::string source = html::PathOfFileUrl(address);
    const std::string extension = LocalExtension(source);
    const bool html = extension == ".htm" || extension == ".html";
    // A local page is archived as a web page is; any other file is copied,
    // an archive being its own archive.
    const bool archiveOffered = html && cdoAvailable;
    if (extension == ".mht") outcome_.archiveUnavailable.clear();
    else if (!html) outcome_.archiveUnavailable = "a local file that is no HTML page is copied unchanged";
    const std::string filter = LocalFileFilter(extension, archiveOffered);
    CSaveDialog dialog;
    dialog.SetSavePathRule([extension](const std::string& chosen, DWORD type, const std::string& stamp) {
        return StampedSavePath(chosen, stamp, type == 2 ? ".mht" : extension);
    });
    if (!RunDialog(dialog, filter, 1, proposedName)) {
        outcome_.kind = Kind::NoFileChosen;
        return;
    }
    outcome_.path = dialog.GetSavePath();
    if (archiveOffered && dialog.m_ofn.nFilterIndex == 2) {
        SaveArchive(document, outcome_.path);
    } else if (!outcome_.archiveUnavailable.empty() && RefusedArchiveName(outcome_.path)) {
        return;
    } else if (html) {
        SaveComplete(document, outcome_.path);
    } else if (shell::PathFileExists(source)) {
        outcome_.kind = CopyFileWithShell(source, outcome_.path, "") ? Kind::Copied : Kind::CopyFailed;
    } else {
        MessageBoxA(nullptr, "Source file does not exist", "Pagestower", MB_ICONINFORMATION);
        outcome_.kind = Kind::SourceMissing;
    }
}

void CPagestow::SaveArchive(IHTMLDocument2& document, const std::string& path)
{
    outcome_.kind = Kind::WebArchive;
    outcome_.archive = SaveWebArchive(ComPtr<IHTMLDocument2>(&document), path, &outcome_.failure);
}

void CPagestow::SaveComplete(IHTMLDocument2& document, const std::string& path)
{
    outcome_.kind = Kind::CompletePage;
    outcome_.folder = CompanionFolder(path);
    outcome_.complete = SaveCompletePage(ComPtr<IHTMLDocument2>(&document), path, &outcome_.report);
}
