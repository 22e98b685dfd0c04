/*
 * Asks for the name of a file to save, either in a dialog or from answers stored beforehand.
 * GetSaveFileNameA builds a FileDialogWindow over the caller's record, plus a PanelWindow that
 * passes its messages to the caller's hook. It then runs the modal loop, or fills in the answers
 * and sends the Save command itself. Both ways end in Confirm, which checks the name, writes it to
 * the record and lets the hook accept or refuse it. CFileDialogImpl wraps this by acting as the
 * hook. Answers, the last outcome and the last error are shared by the process under one lock.
 */
#include "platform/ui/file_dialog.h"

#include "platform/base/text.h"
#include "platform/shell/path_functions.h"
#include "platform/ui/console.h"
#include "platform/ui/console_backend.h"
#include "platform/ui/control_procedures.h"
#include "platform/ui/desktop.h"
#include "platform/ui/message_box.h"
#include "platform/ui/message_loop.h"
#include "platform/ui/modal_loop.h"
#include "platform/ui/save_folder.h"
#include "platform/ui/window.h"
#include "platform/ui/window_object.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <system_error>

namespace {

namespace fs = std::filesystem;
using ui_detail::FindWindowObject;

constexpr int kWidth = 372;       // dialog units, as wide as a panel is made
constexpr int kFieldX = 130;      // where the fields begin, lined up with a panel's boxes
constexpr int kFieldWidth = 240;
constexpr int kLineStep = 12;

// The lock guards the three other fields. The end and the error are reset at the start of each
// GetSaveFileNameA call, while the answers stay until they are set again.
struct Shared {
    std::mutex lock;
    ConsoleFileDialogAnswers answers;
    FileDialogEnd end;
    DWORD error = 0;  // CommDlgExtendedError, per the last dialog
};

Shared& State()
{
    // Never deleted, so the state can still be used while other static objects are being destroyed
    // at exit.
    static Shared* shared = new Shared;
    return *shared;
}

void SetEnd(FileDialogRefusal refusal, const std::string& detail)
{
    // Takes the lock itself, so a caller must not hold it: std::mutex is not recursive.
    auto& state = State();
    std::lock_guard guard(state.lock);
    state.end = FileDialogEnd {refusal, detail};
}

struct FileType {
    std::string label;
    std::string pattern;
};

std::vector<FileType> ParseFilter(const char* filter)
{
    std::vector<FileType> types;
    if (!filter) return types;
    // The filter is a run of label and pattern pairs, each string ended by a NUL and the whole by
    // an empty string. "Web\0*.htm\0All\0*\0\0" gives two types, Web with "*.htm" and All with
    // "*". Without the closing empty string the loop would read past the end.
    while (*filter) {
        FileType type {filter, ""};
        filter += type.label.size() + 1;
        type.pattern = filter;
        if (type.pattern.empty()) break;  // a label without a pattern ends the list
        filter += type.pattern.size() + 1;
        types.push_back(std::move(type));
    }
    return types;
}

// The extension a type's pattern gives (".htm" for "*.htm"), empty for "*".
std::string PatternExtension(const std::string& pattern)
{
    // Only the first of several patterns counts: "*.htm;*.html" gives ".htm".
    std::string first = pattern.substr(0, pattern.find(';'));
    std::size_t dot = first.rfind('.');
    return dot == std::string::npos ? "" : first.substr(dot);
}

// Why `name` cannot name a file; empty when it can.
std::string NameProblem(const std::string& name)
{
    // Read as unsigned char, so that bytes from 0x80 up, as in UTF-8 names, are not taken for
    // negative values and refused.
    for (unsigned char c : name)
        if (c < 0x20 || c == 0x7F) return "a file name holds no control characters";
    if (name.size() > shell::MaxPathLength()) return "the name is longer than a path may be";
    std::size_t start = 0;
    while (start <= name.size()) {
        // Without a further slash, find gives npos and min brings it back to the end of the name.
        // For "a/bc" the parts are 0..1 and 2..4; start then becomes 5, past the size of 4, and
        // the loop ends.
        std::size_t end = std::min(name.find('/', start), name.size());
        if (end - start > shell::MaxNameLength()) return "a part of the name is longer than a file name may be";
        start = end + 1;
    }
    return "";
}

// The full path a typed name stands for.
std::string FullPath(const std::string& name)
{
    fs::path path = name;
    if (name == "~" || name.rfind("~/", 0) == 0) {
        const char* home = std::getenv("HOME");
        // Both "~" and "/" are cut off, because joining a path that begins with "/" would replace
        // the home folder. A lone "~" leaves an empty rest, so the result ends in "/" and Confirm
        // turns it down as a folder.
        if (home && *home) path = fs::path(home) / name.substr(std::min<std::size_t>(2, name.size()));
    }
    std::error_code error;
    if (path.is_relative()) {
        fs::path folder = fs::current_path(error);
        // When the current folder cannot be read, the path simply stays relative.
        if (!error) path = folder / path;
    }
    // Works on the text alone, without looking at the disk: "/a/b/../c" becomes "/a/c" even if b
    // is a symbolic link.
    std::string full = path.lexically_normal().string();
    // A name ending in "/" names a folder; keep the mark for the check.
    if (!name.empty() && name.back() == '/' && (full.empty() || full.back() != '/')) full += '/';
    return full;
}

class PanelWindow;

// The dialog itself. It lives for one GetSaveFileNameA call, on its stack.
class FileDialogWindow : public CDialogImpl {
public:
    FileDialogWindow(OPENFILENAMEA& record, std::vector<FileType> types, bool answered)
        : CDialogImpl(MakeTemplate(record, types)), record_(record), types_(std::move(types)), answered_(answered)
    {
    }

    bool Answered() const { return answered_; }
    const std::string& Title() const { return title_; }
    HWND Handle() const { return handle_; }

    void Build(const DialogTemplate* panelTemplate, PanelWindow* panel);
    void Notify(UINT code);
    // What the command line answers, filled in as a user would.
    bool ApplyAnswers(const ConsoleFileDialogAnswers& answers);

protected:
    BOOL ProcessWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                              LRESULT& result) override;

private:
    static DialogTemplate MakeTemplate(const OPENFILENAMEA& record, const std::vector<FileType>& types);
    void Confirm();
    // The proposed name in `folder`, as `claim` takes it, typed in.
    bool PutInFolder(const std::string& folder, const std::function<bool(std::string&)>& claim);
    int TypeIndexFor(const std::string& extension) const;

    // The caller's record, read and written in place, so the hook and the caller see each change
    // at once.
    OPENFILENAMEA& record_;
    std::vector<FileType> types_;
    // True when stored answers give a name or a folder. Questions and refusals are then settled by
    // AskToReplaceFile and RejectFileName without a message box.
    bool answered_;
    std::string title_;
    HWND handle_ = nullptr;
    HWND panel_ = nullptr;
    std::string chosen_;  // the path handed to CDN_FILEOK
};

// The caller's panel: its messages go to the hook.
class PanelWindow : public CDialogImpl {
public:
    PanelWindow(const DialogTemplate* form, OPENFILENAMEA& record)
        : CDialogImpl(form ? *form : DialogTemplate {}), record_(record)
    {
    }

protected:
    BOOL ProcessWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                              LRESULT& result) override
    {
        if (!record_.lpfnHook || !(record_.Flags & OFN_ENABLEHOOK)) return false;
        auto answer = static_cast<LRESULT>(record_.lpfnHook(window, message, wParam, lParam));
        // For these two messages an answer of 0 has a meaning of its own, so it is passed on as
        // the result and the message counts as handled. For others a nonzero answer only says that
        // the hook handled the message.
        if (message == WM_NOTIFY || message == WM_INITDIALOG) {
            result = answer;
            return true;
        }
        return answer != 0;
    }

private:
    OPENFILENAMEA& record_;
};

DialogTemplate FileDialogWindow::MakeTemplate(const OPENFILENAMEA& record, const std::vector<FileType>& types)
{
    DialogTemplate form;
    form.title = record.lpstrTitle ? record.lpstrTitle : "Save As";
    form.kind = DialogKind::FileDialog;
    // Stays hidden while it is built and filled in; GetSaveFileNameA shows it, and only when a
    // user is to answer.
    form.visible = false;
    form.width = kWidth;
    // Ten units a type, and room for one line when there are none. With three types the list is 30
    // high and the form 2 * 12 + 30 + 4 = 58.
    const int listHeight = std::max<int>(1, static_cast<int>(types.size())) * 10;
    form.controls = {
        {stc4, ControlKind::Static, "Save in:", {4, 0, 60, 8}},
        {stc5, ControlKind::Static, "", {kFieldX, 0, kFieldWidth, 8}},
        {stc3, ControlKind::Static, "File name:", {4, kLineStep, 60, 8}},
        {edt1, ControlKind::Edit, "", {kFieldX, kLineStep, kFieldWidth, 12}},
        {stc2, ControlKind::Static, "Save as type:", {4, 2 * kLineStep, 60, 8}},
        {lst1, ControlKind::ListBox, "", {kFieldX, 2 * kLineStep, kFieldWidth, listHeight}},
    };
    form.height = 2 * kLineStep + listHeight + 4;
    return form;
}

void FileDialogWindow::Build(const DialogTemplate* panelTemplate, PanelWindow* panel)
{
    handle_ = ui_detail::MakeDialogWindow(*this);
    // Needed for EndDialog to accept this window, also when answers are applied and no modal loop
    // runs.
    ui_detail::MarkModal(handle_);
    if (auto record = FindWindowObject(handle_))
        for (const auto& type : types_) record->items.push_back(type.pattern);
    const auto& form = ui_detail::DialogAccess::Template(*this);
    title_ = form.title;
    int below = form.height;
    if (panel) {
        // The panel sits right below the form and the buttons 6 units below the panel: with a form
        // of 58 and a panel of 40, the panel starts at 58 and the buttons at 104.
        panel_ = ui_detail::MakeDialogWindow(*panel, handle_, {0, below, kWidth, panelTemplate ? panelTemplate->height : 0});
        below += panelTemplate ? panelTemplate->height : 0;
    }
    below += 6;
    ui_detail::AddControls(handle_, {{IDOK, ControlKind::DefPushButton, "Save", {256, below, 50, 14}},
                                     {IDCANCEL, ControlKind::PushButton, "Cancel", {312, below, 50, 14}}});

    // The desktop's chooser opens where the user saved last; on the
    // terminal, names are typed relative to the current folder.
    std::error_code error;
    std::string folder = DesktopWindowsShown() ? ui_detail::RememberedSaveFolder() : "";
    if (folder.empty()) folder = fs::current_path(error).string();
    SetWindowTextA(GetDlgItem(handle_, stc5), folder.c_str());
    HWND edit = GetDlgItem(handle_, edt1);
    // Leaves one byte for the closing NUL. GetSaveFileNameA has already refused a size of 0, so
    // the subtraction cannot wrap.
    SendMessageA(edit, EM_LIMITTEXT, record_.nMaxFile - 1, 0);
    SetWindowTextA(edit, record_.lpstrFile);
    HWND list = GetDlgItem(handle_, lst1);
    for (const auto& type : types_) SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(type.label.c_str()));
    // nFilterIndex counts from 1 and the list from 0. A value of 0 or one past the end selects the
    // first type, and the record is corrected to match: 5 with two types becomes 1. It becomes 0
    // when there are no types.
    int index = static_cast<int>(record_.nFilterIndex) - 1;
    if (index < 0 || index >= static_cast<int>(types_.size())) index = 0;
    SendMessageA(list, LB_SETCURSEL, static_cast<WPARAM>(index), 0);
    record_.nFilterIndex = types_.empty() ? 0 : static_cast<DWORD>(index + 1);
    SetFocus(edit);
    // Sent last, so the hook finds the fields, the type and the focus already set. It gets the
    // record in lParam, from which CFileDialogImpl::HookProc recovers its object.
    if (panel_) ui_detail::CallWindowProcedure(FindWindowObject(panel_), WM_INITDIALOG, 0, reinterpret_cast<LPARAM>(&record_));
}

void FileDialogWindow::Notify(UINT code)
{
    if (!panel_) return;
    OFNOTIFY notify;
    notify.hdr = NMHDR {handle_, 0, code};
    notify.lpOFN = &record_;
    notify.pszFile = record_.lpstrFile;
    LRESULT answer = SendMessageA(panel_, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&notify));
    // An answer of 0 to CDN_FILEOK accepts the name and ends the dialog; any other keeps it open.
    // Answers to the other codes are ignored.
    if (code == CDN_FILEOK && answer == 0) EndDialog(handle_, IDOK);
}

int FileDialogWindow::TypeIndexFor(const std::string& extension) const
{
    for (std::size_t i = 0; i < types_.size(); ++i)
        if (AsciiLower(PatternExtension(types_[i].pattern)) == AsciiLower(extension)) return static_cast<int>(i);
    return -1;
}

// Sets the type first, then the check boxes and the name. The type change notifies the hook, and
// whatever the hook alters in response is then overridden by the answers. False means that an
// answer could not be met and that the reason is recorded.
bool FileDialogWindow::ApplyAnswers(const ConsoleFileDialogAnswers& answers)
{
    HWND list = GetDlgItem(handle_, lst1);
    int type = -1;
    if (answers.fileType) {
        type = TypeIndexFor("." + *answers.fileType);
        if (type < 0) {
            SetEnd(FileDialogRefusal::TypeNotOffered, *answers.fileType);
            return false;
        }
    } else if (answered_ && answers.fileName) {
        std::string name = *answers.fileName;
        std::size_t dot = shell::PathFindExtension(name);
        // The type follows the name's extension when none was asked for: "page.htm" selects the
        // type with "*.htm". An extension that no type has leaves the selection alone.
        if (dot < name.size()) type = TypeIndexFor(name.substr(dot));
    }
    if (type >= 0 && type != SendMessageA(list, LB_GETCURSEL, 0, 0)) {
        SendMessageA(list, LB_SETCURSEL, static_cast<WPARAM>(type), 0);
        // LB_SETCURSEL does not notify the parent, so the command a user's choice would cause is
        // sent by hand; it updates nFilterIndex and tells the hook.
        SendMessageA(handle_, WM_COMMAND, MAKEWPARAM(lst1, LBN_SELCHANGE), reinterpret_cast<LPARAM>(list));
    }
    if (auto panel = FindWindowObject(panel_)) {
        for (const auto& [text, checked] : answers.checks) {
            for (const auto& control : panel->controls) {
                if (control->kind != ui_detail::WindowKind::CheckBox || control->text != text) continue;
                // A click toggles the box, so it is sent only when the state differs. Unlike
                // setting the flag directly, it also lets the panel hear of the change.
                if (control->checked != checked) SendMessageA(control->handle, BM_CLICK, 0, 0);
            }
        }
    }
    if (answered_ && answers.fileName) SetWindowTextA(GetDlgItem(handle_, edt1), answers.fileName->c_str());
    else if (answered_ && answers.folder) return PutInFolder(*answers.folder, answers.claim);
    return true;
}

bool FileDialogWindow::PutInFolder(const std::string& folder, const std::function<bool(std::string&)>& claim)
{
    char proposed[4096] = {};
    HWND edit = GetDlgItem(handle_, edt1);
    GetWindowTextA(edit, proposed, sizeof proposed);
    // If the proposed name is itself an absolute path, this join drops the folder.
    std::string path = (fs::path(folder) / proposed).string();
    const int type = static_cast<int>(SendMessageA(GetDlgItem(handle_, lst1), LB_GETCURSEL, 0, 0));
    const std::string extension = type >= 0 ? PatternExtension(types_[static_cast<std::size_t>(type)].pattern) : "";
    const std::size_t dot = shell::PathFindExtension(path);
    // The extension is added, not swapped, and case is ignored: for type "*.htm", "page" becomes
    // "page.htm", "page.HTM" stays, and "page.txt" becomes "page.txt.htm".
    if (!extension.empty() && AsciiLower(path.substr(dot)) != AsciiLower(extension)) path += extension;
    // The path goes in by reference, so claim may change it, and the edit field gets it as claim
    // leaves it.
    if (claim && !claim(path)) {
        SetEnd(FileDialogRefusal::NameRejected, "no free name for " + path);
        return false;
    }
    SetWindowTextA(edit, path.c_str());
    return true;
}

// Save: the typed name checked, made a full path, asked about when it
// exists, and offered to the hook.
void FileDialogWindow::Confirm()
{
    char typed[4096] = {};
    GetWindowTextA(GetDlgItem(handle_, edt1), typed, sizeof typed);
    std::string name = typed;
    if (name.empty()) {
        // With a user present an empty name is just ignored and the dialog stays open.
        if (answered_) RejectFileName(handle_, "no file name given");
        return;
    }
    if (std::string problem = NameProblem(name); !problem.empty()) {
        RejectFileName(handle_, name + ": " + problem);
        return;
    }
    std::string path = FullPath(name);
    std::error_code error;
    // Checked before the default extension is added, which would otherwise land after the slash
    // and hide that a folder was named.
    if (!path.empty() && path.back() == '/') {
        RejectFileName(handle_, path + " is a folder; give the file's name");
        return;
    }
    // Only a name without an extension gets the default one. This comes before the checks below so
    // that they look at the final name.
    if (record_.lpstrDefExt && *record_.lpstrDefExt && shell::PathFindExtension(path) == path.size())
        shell::PathAddExtension(path, std::string(".") + record_.lpstrDefExt);
    if (fs::is_directory(path, error)) {
        RejectFileName(handle_, path + " is a folder");
        return;
    }
    // Counts the closing NUL: a path of 259 bytes just fits a buffer of 260.
    if (path.size() + 1 > record_.nMaxFile) {
        RejectFileName(handle_, path + ": the name is too long");
        return;
    }
    if ((record_.Flags & OFN_OVERWRITEPROMPT) && shell::PathFileExists(path) && !AskToReplaceFile(handle_, path))
        return;
    // Written before the hook is asked, because Notify hands it this buffer. If the hook refuses,
    // the new name stays in the record.
    std::memcpy(record_.lpstrFile, path.c_str(), path.size() + 1);
    std::size_t slash = path.rfind('/');
    // Both offsets count from the start of the path: for "/tmp/page.htm" the name begins at 5 and
    // the extension, after its dot, at 10. A name without an extension gives 0 for the latter.
    record_.nFileOffset = static_cast<std::uint16_t>(slash == std::string::npos ? 0 : slash + 1);
    std::size_t dot = shell::PathFindExtension(path);
    record_.nFileExtension = static_cast<std::uint16_t>(dot < path.size() ? dot + 1 : 0);
    int type = static_cast<int>(SendMessageA(GetDlgItem(handle_, lst1), LB_GETCURSEL, 0, 0));
    record_.nFilterIndex = type < 0 ? 0 : static_cast<DWORD>(type + 1);
    if (!panel_) {
        EndDialog(handle_, IDOK);
        return;
    }
    Notify(CDN_FILEOK);
}

BOOL FileDialogWindow::ProcessWindowMessage(HWND, UINT message, WPARAM wParam, LPARAM, LRESULT& result)
{
    if (message != WM_COMMAND) return false;
    result = 0;
    switch (LOWORD(wParam)) {
    case IDOK:
        if (HIWORD(wParam) == BN_CLICKED) Confirm();
        return true;
    case IDCANCEL:
        if (HIWORD(wParam) == BN_CLICKED) EndDialog(handle_, IDCANCEL);
        return true;
    case lst1:
        if (HIWORD(wParam) == LBN_SELCHANGE) {
            int type = static_cast<int>(SendMessageA(GetDlgItem(handle_, lst1), LB_GETCURSEL, 0, 0));
            // Stored before the hook is told, so that it reads the new type from the record.
            record_.nFilterIndex = type < 0 ? 0 : static_cast<DWORD>(type + 1);
            Notify(CDN_TYPECHANGE);
        }
        return true;
    default:
        return false;
    }
}

// Climbs to the outermost window, so a hook may pass its panel as well as the dialog itself. Null
// when that window is not a save dialog.
FileDialogWindow* FileDialogOf(HWND window)
{
    auto record = FindWindowObject(window);
    while (record && record->parent) record = FindWindowObject(record->parent);
    return record ? dynamic_cast<FileDialogWindow*>(record->dialog) : nullptr;
}

} // namespace

BOOL GetSaveFileNameA(OPENFILENAMEA* record)
{
    ConsoleFileDialogAnswers answers;
    {
        auto& state = State();
        std::lock_guard guard(state.lock);
        state.end = FileDialogEnd {};
        state.error = 0;
        // Copied, so that the lock is free while the dialog runs; SetEnd and the hook's calls need
        // it.
        answers = state.answers;
    }
    auto fail = [](DWORD error) {
        auto& state = State();
        std::lock_guard guard(state.lock);
        state.error = error;
        return BOOL {false};
    };
    if (!record || !record->lpstrFile || record->nMaxFile == 0) return fail(CDERR_INITIALIZATION);
    std::string proposed(record->lpstrFile, strnlen(record->lpstrFile, record->nMaxFile));
    // A size equal to nMaxFile means that no NUL was found within the buffer.
    if (proposed.size() == record->nMaxFile || !NameProblem(proposed).empty()) return fail(FNERR_INVALIDFILENAME);

    auto& console = ui_detail::ConsoleBackend::Instance();
    // A type or check boxes alone do not count as an answer: they are preset and the dialog is
    // still shown.
    const bool answered = answers.fileName.has_value() || answers.folder.has_value();
    if (!answered && !DesktopWindowsShown() && !console.CanShowModal()) {
        SetEnd(FileDialogRefusal::NoName, "");
        return false;
    }
    HWND previousFocus = GetFocus();
    FileDialogWindow dialog(*record, ParseFilter(record->lpstrFilter), answered);
    const bool withPanel = (record->Flags & (OFN_ENABLEHOOK | OFN_ENABLETEMPLATE)) != 0;
    const DialogTemplate* panelTemplate = (record->Flags & OFN_ENABLETEMPLATE) ? record->lpTemplate : nullptr;
    // Both objects must outlive their windows, which keep plain pointers to them; the
    // DestroyWindow below comes before either goes out of scope.
    PanelWindow panel(panelTemplate, *record);
    dialog.Build(panelTemplate, withPanel ? &panel : nullptr);
    HWND window = dialog.Handle();
    dialog.Notify(CDN_INITDONE);

    INT_PTR result = IDCANCEL;
    if (dialog.ApplyAnswers(answers)) {
        if (answered) {
            // SendMessageA returns only after Confirm has run, so no loop is needed and the ended
            // flag already tells whether the name was accepted.
            SendMessageA(window, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
            auto state = FindWindowObject(window);
            result = state && state->ended ? state->result : IDCANCEL;
            // Keeps a more exact reason recorded on the way; this general one covers a hook that
            // refused without giving any.
            if (result != IDOK && LastFileDialogEnd().refusal == FileDialogRefusal::None)
                SetEnd(FileDialogRefusal::NameRejected, "the name was not accepted");
        } else {
            ShowWindow(window, SW_SHOW);
            result = ui_detail::RunModalLoop(window);
        }
    }
    DestroyWindow(window);
    if (IsWindow(previousFocus)) SetFocus(previousFocus);
    if (result == IDOK) ui_detail::RememberSaveFolder(record->lpstrFile);
    return result == IDOK;
}

std::string FilterExtension(const char* filter, DWORD index)
{
    auto types = ParseFilter(filter);
    // The index counts from 1, as nFilterIndex does; 0 or one beyond the last type gives an empty
    // extension.
    if (index == 0 || index > types.size()) return "";
    return PatternExtension(types[index - 1].pattern);
}

DWORD CommDlgExtendedError()
{
    auto& state = State();
    std::lock_guard guard(state.lock);
    return state.error;
}

BOOL AskToReplaceFile(HWND window, const std::string& path)
{
    FileDialogWindow* dialog = FileDialogOf(window);
    if (dialog && dialog->Answered()) {
        bool replace;
        {
            auto& state = State();
            std::lock_guard guard(state.lock);
            replace = state.answers.replaceExisting;
        }
        if (!replace) SetEnd(FileDialogRefusal::ReplaceRefused, path);
        return replace;
    }
    const std::string question = path + " already exists.\nDo you want to replace it?";
    // No is the default: Enter alone never replaces a file.
    return MessageBoxA(dialog ? dialog->Handle() : window, question.c_str(),
                       dialog ? dialog->Title().c_str() : "Confirm Save As",
                       MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) == IDYES;
}

void RejectFileName(HWND window, const std::string& reason)
{
    // Neither way ends the dialog: a user can correct the name, while an answered dialog is left
    // not ended and GetSaveFileNameA reports a cancel.
    FileDialogWindow* dialog = FileDialogOf(window);
    if (dialog && dialog->Answered()) {
        SetEnd(FileDialogRefusal::NameRejected, reason);
        return;
    }
    MessageBoxA(dialog ? dialog->Handle() : window, reason.c_str(), dialog ? dialog->Title().c_str() : "Save As",
                MB_ICONWARNING);
}

void SetConsoleFileDialogAnswers(ConsoleFileDialogAnswers answers)
{
    auto& state = State();
    std::lock_guard guard(state.lock);
    state.answers = std::move(answers);
}

FileDialogEnd LastFileDialogEnd()
{
    auto& state = State();
    std::lock_guard guard(state.lock);
    return state.end;
}

CFileDialogImpl::CFileDialogImpl(const char* defaultExtension, const char* fileName, DWORD flags,
                                 const char* filter, HWND owner)
{
    m_ofn.hwndOwner = owner;
    m_ofn.lpstrFilter = filter;
    // The record points into this object's own buffer, while the filter and default extension stay
    // the caller's strings and must last until DoModal returns.
    m_ofn.lpstrFile = m_szFileName;
    m_ofn.nMaxFile = sizeof m_szFileName;
    m_ofn.lpstrDefExt = defaultExtension;
    m_ofn.Flags = flags | OFN_EXPLORER | OFN_ENABLEHOOK | OFN_ENABLESIZING;
    m_ofn.lCustData = reinterpret_cast<LPARAM>(this);
    m_ofn.lpfnHook = &CFileDialogImpl::HookProc;
    if (fileName) std::strncpy(m_szFileName, fileName, sizeof m_szFileName - 1);
}

INT_PTR CFileDialogImpl::DoModal(HWND owner)
{
    // An owner given to the constructor wins over this one.
    if (!m_ofn.hwndOwner) m_ofn.hwndOwner = owner;
    m_ofn.lCustData = reinterpret_cast<LPARAM>(this);
    return GetSaveFileNameA(&m_ofn) ? IDOK : IDCANCEL;
}

HWND CFileDialogImpl::GetFileDialogWindow() const
{
    // m_hWnd is the hook's panel, whose parent is the dialog. It is set from WM_INITDIALOG until
    // WM_DESTROY.
    return GetParent(m_hWnd);
}

BOOL CFileDialogImpl::ProcessWindowMessage(HWND, UINT message, WPARAM, LPARAM lParam, LRESULT& result)
{
    if (message != WM_NOTIFY || !lParam) return false;
    const auto& notify = *reinterpret_cast<const OFNOTIFY*>(lParam);
    result = 0;
    switch (notify.hdr.code) {
    case CDN_INITDONE: OnInitDone(notify); return true;
    // A nonzero result from OnFileOK refuses the name and keeps the dialog open.
    case CDN_FILEOK: result = OnFileOK(notify); return true;
    case CDN_TYPECHANGE: OnTypeChange(notify); return true;
    default: return true;  // other notifications are answered with 0
    }
}

UINT_PTR CFileDialogImpl::HookProc(HWND panel, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_INITDIALOG) {
        auto* record = reinterpret_cast<OPENFILENAMEA*>(lParam);
        auto* self = reinterpret_cast<CFileDialogImpl*>(record->lCustData);
        // Ties the panel to its object for the messages that follow, which do not carry the
        // record.
        SetWindowLongPtrA(panel, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
        self->m_hWnd = panel;
        return 0;
    }
    auto* self = reinterpret_cast<CFileDialogImpl*>(GetWindowLongPtrA(panel, GWLP_USERDATA));
    if (!self) return 0;
    LRESULT result = 0;
    BOOL handled = self->ProcessWindowMessage(panel, message, wParam, lParam, result);
    // Cleared only after the handler has run, so it can still use m_hWnd during WM_DESTROY.
    if (message == WM_DESTROY) self->m_hWnd = nullptr;
    // Here the caller needs the answer itself, not whether the message was handled: 0 from
    // CDN_FILEOK means accepted.
    if (message == WM_NOTIFY) return static_cast<UINT_PTR>(result);
    return handled ? 1 : 0;
}
