// The layer's record of one window and the table that maps handles to
// records. Not for the system's code.
//
// Handles are numbers that are never reused, so a handle kept after its
// window is gone finds nothing instead of another window. A record's
// state (text, visibility, check, caret, range and position) is changed
// only on the window's thread; other threads reach it through sent
// messages.
#pragma once

#include "platform/ui/dialog.h"
#include "platform/ui/ui_types.h"
#include "platform/ui/window_impl.h"

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ui_detail {

enum class WindowKind { Dialog, Static, ProgressBar, PushButton, CheckBox, Edit, ListBox, EtchedLine };

// How a static control that a hyperlink took over is drawn.
struct LinkLook {
    bool isLink = false;
    COLORREF color = 0;
    COLORREF visitedColor = 0;
    bool visited = false;
};

struct Window {
    HWND handle = nullptr;
    DWORD thread = 0;
    WindowKind kind = WindowKind::Dialog;
    int controlId = 0;
    HWND parent = nullptr;                    // the dialog of a control or of a panel
    std::string text;
    std::atomic<bool> visible {false};
    bool destroying = false;
    DialogRect rect {};                       // controls and panels, in the parent's dialog units
    int width = 0;                            // dialogs, in dialog units
    int low = 0, high = 100, position = 0;   // progress bars
    bool isDefault = false;                   // the default push button
    bool checked = false;                     // check boxes
    std::size_t caret = 0;                    // edit fields: a byte offset into `text`
    std::size_t limit = 0;                    // edit fields: the most bytes taken, 0 for any
    std::vector<std::string> items;           // list boxes; a file dialog's types' patterns
    int selection = -1;                       // list boxes: the chosen entry
    LinkLook link;                            // statics taken over by a hyperlink
    bool focused = false;
    int cellsAcross = 0, cellsDown = 0;       // the size the console last drew it at
    DialogKind dialogKind = DialogKind::Dialog;  // dialogs, from the template
    DialogIcon icon = DialogIcon::None;
    bool modal = false;                       // dialogs run by DoModal or the file dialog
    bool ended = false;                       // modal dialogs: EndDialog was called
    INT_PTR result = 0;                       // modal dialogs: what EndDialog gave
    LONG_PTR userData = 0;
    CDialogImpl* dialog = nullptr;            // dialogs; not owned
    CWindowImpl* subclass = nullptr;          // not owned; gives the window back when it goes
    std::vector<std::shared_ptr<Window>> controls;  // controls and panels, in tab order
};

struct DialogAccess {
    static const DialogTemplate& Template(const CDialogImpl& dialog) { return dialog.template_; }
    static BOOL Process(CDialogImpl& dialog, HWND window, UINT message, WPARAM wParam,
                        LPARAM lParam, LRESULT& result)
    {
        return dialog.ProcessWindowMessage(window, message, wParam, lParam, result);
    }
};

// The record of `handle`; null for a window that is gone (or never was).
std::shared_ptr<Window> FindWindowObject(HWND handle);
// Hands a handle to the record and enters it in the table.
void AddWindowObject(const std::shared_ptr<Window>& window);
// Takes a destroyed window's record out of the table, with the text
// PostTypedText left for it.
void ForgetWindowObject(HWND handle);
// The control `id` of `dialog` (not of its panels); null when it has none.
// Safe from any thread.
HWND FindDialogControl(HWND dialog, int id);
// The top-level dialog holding `window` (the window itself when it is
// one); null for null, or when a dialog holding it is gone.
std::shared_ptr<Window> TopLevelOf(const std::shared_ptr<Window>& window);
// Destroys every window of a thread that is ending.
void DestroyThreadWindows(DWORD thread);

// Makes the records of a dialog and its controls from `dialog`'s template on
// the calling thread, hidden, without WM_INITDIALOG. With `parent`, the
// dialog is a panel inside `parent` at `where`, destroyed with it.
HWND MakeDialogWindow(CDialogImpl& dialog, HWND parent = nullptr, DialogRect where = {});
// Adds controls to a dialog after those it has, in tab order.
void AddControls(HWND dialog, const std::vector<ControlTemplate>& controls);
// Records the size, in cells, at which the console drew a control: its
// client rectangle.
void NoteDrawnSize(HWND control, int across, int down);

// The text PostTypedText left for an edit field, taken; none when nothing
// waits.
std::optional<std::string> TakeTypedText(HWND edit);

// A message of the layer's own, for an edit field: take the text that
// PostTypedText left beside it, as typed.
constexpr UINT kTakeTypedText = WM_USER + 0x3F0;

} // namespace ui_detail
