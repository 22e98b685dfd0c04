// The save file dialog: the user names the file to write and picks its type
// from a list, with an optional panel of the caller's own below (check
// boxes, links) whose messages go to the caller's hook.
//
// The console backend shows it on the terminal where the terminal can
// answer: "Save in:" with the current folder, "File name:" (an edit field),
// "Save as type:" (the list, the current type marked), the panel, and the
// Save and Cancel buttons. Where the command line answers instead
// (SetConsoleFileDialogAnswers in console.h), the same dialog is made,
// hidden, the answers are filled in as a user would (the name typed, the
// type chosen, the panel's check boxes clicked) and Save pressed, through
// the same handling; nothing is drawn.
//
// On the desktop the same dialog is the desktop's file chooser: the types
// as its filters, the name, the folder saved into last, and the panel's
// controls as its extra widgets; choosing a type, clicking the panel and
// pressing Save reach the dialog as the console's keys do.
#pragma once

#include "platform/ui/dialog.h"
#include "platform/ui/ui_types.h"

#include <cstdint>
#include <string>

// The hook: called with the panel as window for WM_INITDIALOG (lParam: the
// OPENFILENAMEA), WM_NOTIFY (lParam: an OFNOTIFY), the panel's WM_COMMAND
// and WM_DESTROY. Its answer counts for CDN_FILEOK only: nonzero keeps the
// dialog open.
using LPOFNHOOKPROC = UINT_PTR (*)(HWND panel, UINT message, WPARAM wParam, LPARAM lParam);

struct OPENFILENAMEA {
    HWND hwndOwner = nullptr;
    // Pairs of a label and a pattern ("*.htm"), each ending in a zero, the
    // list ending in an empty label: "Web Page (*.htm)\0*.htm\0\0".
    const char* lpstrFilter = nullptr;
    DWORD nFilterIndex = 0;             // one-based; the type chosen when the dialog ends
    char* lpstrFile = nullptr;          // the proposed name in, the chosen full path out
    DWORD nMaxFile = 0;                 // the buffer's size in bytes, terminator included
    const char* lpstrTitle = nullptr;   // null: "Save As"
    DWORD Flags = 0;
    const char* lpstrDefExt = nullptr;  // added (after a dot) to a name without extension
    LPARAM lCustData = 0;               // for the hook
    LPOFNHOOKPROC lpfnHook = nullptr;   // with OFN_ENABLEHOOK
    const DialogTemplate* lpTemplate = nullptr;  // the panel, with OFN_ENABLETEMPLATE
    std::uint16_t nFileOffset = 0;      // out: where the file name begins in lpstrFile
    std::uint16_t nFileExtension = 0;   // out: where its extension begins (after the dot), 0 for none
};

// Flags.
constexpr DWORD OFN_OVERWRITEPROMPT = 0x2;   // ask before the dialog returns an existing file
constexpr DWORD OFN_HIDEREADONLY = 0x4;      // accepted; there is no read-only box
constexpr DWORD OFN_ENABLEHOOK = 0x20;
constexpr DWORD OFN_ENABLETEMPLATE = 0x40;
constexpr DWORD OFN_EXPLORER = 0x80000;      // accepted; the only kind there is
constexpr DWORD OFN_ENABLESIZING = 0x800000; // accepted; the console's dialog takes the terminal's size

// Notifications, in OFNOTIFY::hdr.code.
constexpr UINT CDN_INITDONE = 0xFFFFFDA7;    // the dialog and its panel exist
constexpr UINT CDN_FILEOK = 0xFFFFFDA2;      // Save was pressed for lpstrFile; answer nonzero to refuse
constexpr UINT CDN_TYPECHANGE = 0xFFFFFDA1;  // another type was chosen (nFilterIndex)

struct OFNOTIFY {
    NMHDR hdr;                         // hwndFrom: the dialog
    OPENFILENAMEA* lpOFN = nullptr;
    const char* pszFile = nullptr;
};

// The controls of the dialog itself.
constexpr int stc2 = 1089;  // "Save as type:"
constexpr int stc3 = 1090;  // "File name:"
constexpr int stc4 = 1091;  // "Save in:"
constexpr int stc5 = 1092;  // the current folder
constexpr int lst1 = 1120;  // the file types
constexpr int edt1 = 1152;  // the file name

// What CommDlgExtendedError reports after a dialog that did not return a file.
constexpr DWORD CDERR_INITIALIZATION = 0x0002;   // no OPENFILENAMEA or no buffer
constexpr DWORD FNERR_INVALIDFILENAME = 0x3002;  // the proposed name cannot name a file
constexpr DWORD FNERR_BUFFERTOOSMALL = 0x3003;   // the chosen path does not fit in lpstrFile

// Runs the save dialog modally on the calling thread. TRUE when the user
// pressed Save and the name was accepted: lpstrFile then holds the full path
// (a relative name is taken in the current folder, a leading "~/" in the
// home folder), nFilterIndex the type. FALSE when cancelled (error 0) or
// when the dialog could not run (CommDlgExtendedError tells why): a
// proposed name that cannot name a file (a control character, a name longer
// than the file system takes) gives FNERR_INVALIDFILENAME without showing
// anything. A name naming a folder is refused with a message; with
// OFN_OVERWRITEPROMPT an existing file is replaced only when the user says
// so (AskToReplaceFile).
BOOL GetSaveFileNameA(OPENFILENAMEA* dialog);
DWORD CommDlgExtendedError();

// The extension type `index` (one-based) of a filter list stands for:
// ".htm" for the pattern "*.htm" (the first of "*.htm;*.html"); empty for
// "*" or an index not in the list.
std::string FilterExtension(const char* filter, DWORD index);

// For the dialog and its hook (any window of the dialog given): asks
// whether the existing file `path` may be replaced, in the dialog's words,
// No answering Enter; answered from the command line when the command line
// answers the dialog.
BOOL AskToReplaceFile(HWND dialog, const std::string& path);
// Tells the user why the name cannot be taken; the dialog stays open (or,
// answered from the command line, ends without a file with this reason).
void RejectFileName(HWND dialog, const std::string& reason);

// The save dialog as a class: it fills the record, runs the dialog with
// itself as hook and hands the dialog's messages to ProcessWindowMessage,
// which calls the notification handlers. Derive from it for a dialog with
// a panel of its own.
class CFileDialogImpl {
public:
    CFileDialogImpl(const CFileDialogImpl&) = delete;
    CFileDialogImpl& operator=(const CFileDialogImpl&) = delete;

    // Runs the dialog; IDOK when a file was chosen, otherwise IDCANCEL. The
    // owner is taken only when none was set before.
    INT_PTR DoModal(HWND owner = nullptr);

    OPENFILENAMEA m_ofn;
    char m_szFileName[4096] = {};  // lpstrFile: a path as long as the file system takes
    HWND m_hWnd = nullptr;         // the panel, while the dialog runs

protected:
    // A save dialog with these flags (OFN_EXPLORER, OFN_ENABLEHOOK and
    // OFN_ENABLESIZING added), default extension, name, filter and owner;
    // each may be null.
    CFileDialogImpl(const char* defaultExtension, const char* fileName, DWORD flags, const char* filter,
                    HWND owner);
    ~CFileDialogImpl() = default;

    // The dialog's messages, as the panel gets them. The default answers
    // WM_NOTIFY by calling the handlers below; it handles nothing else.
    virtual BOOL ProcessWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                      LRESULT& result);
    virtual void OnInitDone(const OFNOTIFY& /*notify*/) {}
    // 0 accepts the name; anything else keeps the dialog open.
    virtual LRESULT OnFileOK(const OFNOTIFY& /*notify*/) { return 0; }
    virtual void OnTypeChange(const OFNOTIFY& /*notify*/) {}

    // The dialog itself (the panel's parent).
    HWND GetFileDialogWindow() const;

private:
    static UINT_PTR HookProc(HWND panel, UINT message, WPARAM wParam, LPARAM lParam);
};
