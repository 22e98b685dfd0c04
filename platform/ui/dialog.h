// Modeless dialogs made from a template: a titled window holding static
// texts, progress bars and push buttons.
#pragma once

#include "platform/ui/ui_types.h"

#include <string>
#include <vector>

enum class ControlKind {
    Static,       // a line of text, cut with an ellipsis when too long
    ProgressBar,  // range 0..100 and position 0 at creation
    PushButton,   // a click arrives at the dialog as WM_COMMAND(id, BN_CLICKED)
};

struct ControlTemplate {
    int id = 0;
    ControlKind kind = ControlKind::Static;
    std::string text;
};

struct DialogTemplate {
    std::string title;
    bool visible = true;  // shown as soon as WM_INITDIALOG has been answered
    std::vector<ControlTemplate> controls;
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
