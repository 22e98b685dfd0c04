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
