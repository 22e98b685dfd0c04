// Calls on windows: dialogs and their controls. Each may be made from any
// thread; those that read or change a window are sent to the window's
// thread (SendMessageA), so they wait until it has handled them.
#pragma once

#include "platform/ui/ui_types.h"

// Shows (SW_SHOW) or hides (SW_HIDE) a window. Returns whether it was
// visible before; false also when the window is gone.
BOOL ShowWindow(HWND window, int command);

// Replaces a window's text: a dialog's title, a control's text. False when
// the window is gone or `text` is null.
BOOL SetWindowTextA(HWND window, const char* text);

// Copies a window's text, cut to size - 1 characters, with a terminating
// zero, and returns the length copied; 0 (and an empty buffer when it has
// room) when the window is gone.
int GetWindowTextA(HWND window, char* buffer, int size);

// Destroys a window and its controls. Only the window's own thread may do
// so; from any other thread, and for a window that is gone, false.
BOOL DestroyWindow(HWND window);

BOOL IsWindow(HWND window);
BOOL IsWindowVisible(HWND window);

// The control with identifier `id` in a dialog; null when there is none.
HWND GetDlgItem(HWND dialog, int id);
// A control's identifier; 0 for a dialog or a window that is gone.
int GetDlgCtrlID(HWND control);
// The dialog holding a control, or the dialog holding a panel; null for a
// top-level dialog.
HWND GetParent(HWND window);

// A window's client rectangle: from (0, 0) to the size, in character cells,
// at which it was last drawn; empty before it was drawn.
BOOL GetClientRect(HWND window, RECT* rect);
BOOL PtInRect(const RECT* rect, POINT point);

// Check boxes of a dialog: BM_SETCHECK and BM_GETCHECK on the control `id`.
BOOL CheckDlgButton(HWND dialog, int id, UINT check);
UINT IsDlgButtonChecked(HWND dialog, int id);

// The keyboard focus of the calling thread: the window that gets its keys.
// SetFocus sends WM_KILLFOCUS to the window losing it and WM_SETFOCUS to
// the one getting it, and returns the previous one (null when none or when
// `window` is gone or belongs to another thread).
HWND SetFocus(HWND window);
HWND GetFocus();

// The dialog of the calling thread the user works in: the top-level dialog
// holding the focus; null when none.
HWND GetActiveWindow();

// The dialog the user works in, of whichever thread: the modal dialog the
// terminal shows on top, else the modeless one on its status line; null
// when none is shown.
HWND GetForegroundWindow();

// The pointer's shape. The console has no pointer to give a shape to: the
// shape is kept, process-wide, so that it can be asked for and given back.
struct CursorShape;
using HCURSOR = const CursorShape*;
inline constexpr const char* IDC_ARROW = "arrow";
inline constexpr const char* IDC_WAIT = "wait";

// One of the system's shapes (`instance` null, `name` IDC_ARROW or
// IDC_WAIT); null for any other.
HCURSOR LoadCursorA(void* instance, const char* name);
// Sets the shape (null: none) and returns the one it replaces.
HCURSOR SetCursor(HCURSOR cursor);
HCURSOR GetCursor();

// The mouse capture of the calling thread: the window that gets the button's
// release wherever it happens. SetCapture returns the previous holder.
HWND SetCapture(HWND window);
BOOL ReleaseCapture();
HWND GetCapture();

// A word of data the window's owner keeps with it (GWLP_USERDATA); 0 and
// nothing kept for other slots or a window that is gone. SetWindowLongPtrA
// returns the previous value.
LONG_PTR SetWindowLongPtrA(HWND window, int index, LONG_PTR value);
LONG_PTR GetWindowLongPtrA(HWND window, int index);
