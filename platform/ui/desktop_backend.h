// The desktop backend as the window layer sees it: a module of its own
// (platform/ui/gtk) that shows the layer's dialogs as the desktop's windows.
// Not for the system's code.
//
// The window records stay the truth, as with the console: the layer tells
// the desktop what each dialog now shows (a copy of its FormView, on the
// dialog's thread), and the desktop hands it to its own thread and returns
// at once, so no dialog's thread, and no saving thread, ever waits for the
// desktop. What the user does comes back as messages posted to the windows,
// served by their threads' loops as the console's keys are: BM_CLICK for a
// push button or check box, a click (WM_LBUTTONDOWN and WM_LBUTTONUP at the
// text's corner) for a link, WM_LBUTTONDOWN at an entry's row for a list,
// WM_CLOSE for the close box, and PostTypedText for an edit field.
#pragma once

#include "platform/ui/form_view.h"
#include "platform/ui/ui_types.h"

#include <string>

namespace ui_detail {

class DesktopBackend {
public:
    // A dialog was made or changed, shown or hidden (called on its thread,
    // also while it is hidden).
    virtual void Show(HWND dialog, const FormView& form, bool visible) = 0;
    // A dialog is being destroyed (called on its thread).
    virtual void Remove(HWND dialog) = 0;
    // The dialog shown last of those visible; null when none is. Any thread.
    virtual HWND Foreground() = 0;

protected:
    ~DesktopBackend() = default;
};

// The desktop that shows the windows; null while the console does.
DesktopBackend* ActiveDesktop();

// Hands `text` to an edit field as if the user had typed it over what the
// field holds (EN_CHANGE follows), from any thread: the text waits beside
// the window until its thread takes it. False when the window is gone.
bool PostTypedText(HWND edit, std::string text);

// The module's entry point: opens the display and starts the desktop's
// thread; null when the display cannot be opened (nothing is left running).
using OpenDesktopFunction = DesktopBackend* (*)();
inline constexpr char kOpenDesktopExport[] = "PagestowerOpenDesktop";

} // namespace ui_detail
