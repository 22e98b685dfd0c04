// Dialogs made from a template: a titled window holding static texts,
// progress bars, push buttons, check boxes, an edit field and lists, run
// modeless (Create, served by the thread's own message loop) or modal
// (DoModal).
#pragma once

#include "platform/ui/ui_types.h"

#include <chrono>
#include <string>
#include <vector>

enum class ControlKind {
    Static,         // a line of text, cut with an ellipsis when too long
    ProgressBar,    // range 0..100 and position 0 at creation
    PushButton,     // a click arrives at the dialog as WM_COMMAND(id, BN_CLICKED)
    DefPushButton,  // the same, and Enter presses it where the focused control does not take Enter
    CheckBox,       // toggles itself when clicked, then WM_COMMAND(id, BN_CLICKED)
    Edit,           // one line of editable text; WM_COMMAND(id, EN_CHANGE) after each change
    ListBox,        // one entry chosen of several; WM_COMMAND(id, LBN_SELCHANGE) when it changes
    EtchedLine,     // a horizontal rule
};

// Position and size in dialog units (a quarter of a character across, an
// eighth of a line down); the console lays controls out in rows by them.
struct DialogRect {
    int x = 0, y = 0, cx = 0, cy = 0;
};

struct ControlTemplate {
    int id = 0;
    ControlKind kind = ControlKind::Static;
    std::string text;
    DialogRect rect {};
};

// What a dialog is, for a desktop that shows some kinds its own way (a
// message box as its message dialog, the save file dialog as its file
// chooser); the console draws every kind alike.
enum class DialogKind { Dialog, MessageBox, FileDialog };
// A message box's icon, which tells the kind of message.
enum class DialogIcon { None, Error, Warning, Information, Question };

struct DialogTemplate {
    std::string title;
    bool visible = true;  // a modeless dialog is shown as soon as WM_INITDIALOG has been answered
    std::vector<ControlTemplate> controls;
    int width = 0, height = 0;  // in dialog units
    DialogKind kind = DialogKind::Dialog;
    DialogIcon icon = DialogIcon::None;
};

namespace ui_detail { struct DialogAccess; }

// The base of a dialog class. A derived class handles the messages it wants
// in ProcessWindowMessage; what it leaves goes to the dialog's default
// handling, which turns WM_CLOSE (the close box) into the Cancel command
// WM_COMMAND(IDCANCEL, BN_CLICKED).
//
// The window keeps a plain pointer to this object: it does not own it, and
// the object must outlive the window (destroy the window first).
class CDialogImpl {
public:
    CDialogImpl(const CDialogImpl&) = delete;
    CDialogImpl& operator=(const CDialogImpl&) = delete;

    // Makes the dialog and its controls on the calling thread, whose message
    // loop then serves them, sends WM_INITDIALOG with `initParam`, and shows
    // the dialog when its template says so. `owner` is accepted for the
    // callers' sake; the console draws owned dialogs like any other. Returns
    // the dialog, or null when it was destroyed during WM_INITDIALOG.
    HWND Create(HWND owner, LPARAM initParam = 0);

    // Runs the dialog modally on the calling thread: makes it, sends
    // WM_INITDIALOG, shows it and serves its messages with the dialog keys
    // (Tab and Shift-Tab move the focus, Enter presses the default button,
    // Escape sends WM_COMMAND(IDCANCEL)) until EndDialog, then destroys it and
    // gives the focus back. Returns the result given to EndDialog, or -1 when
    // the dialog could not be made. Where the terminal cannot show it (no
    // terminal to read keys from), the console prints its texts on standard
    // output and the dialog gets its Cancel command at once. A WM_QUIT that
    // arrives meanwhile ends it with IDCANCEL and is posted again for the
    // thread's own loop.
    INT_PTR DoModal(HWND owner = nullptr, LPARAM initParam = 0);

protected:
    explicit CDialogImpl(DialogTemplate dialogTemplate) : template_(std::move(dialogTemplate)) {}
    ~CDialogImpl() = default;

    // Answers `message` in `result` and returns nonzero when handled.
    virtual BOOL ProcessWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                      LRESULT& result) = 0;

private:
    friend struct ui_detail::DialogAccess;
    DialogTemplate template_;
};

// Ends a modal dialog: DoModal returns `result` once the current message has
// been handled. False for a window that is not a running modal dialog.
BOOL EndDialog(HWND dialog, INT_PTR result);

// How long modal dialogs (the save dialog, message boxes that ask, the
// About box) have waited for their user in this process so far, a dialog
// shown over another counted once, the wait under way included. Cheap and
// safe from any thread: a time bound that leaves out the user's time asks
// it often.
std::chrono::steady_clock::duration ModalWaitTime();
