// Handles, message records and the message and style values of the window
// layer.
//
// The layer offers what the system's windows call: threads with message
// loops, one kind of modeless dialog with a static text, a progress bar and
// push buttons, and message boxes. Message numbers are the layer's own;
// callers use the names only.
#pragma once

#include <cstdint>

using BOOL = int;
using UINT = std::uint32_t;
using DWORD = std::uint32_t;
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;
using INT_PTR = std::intptr_t;

// A window: a dialog or one of its controls. A handle stays harmless after
// its window is gone: every call on it fails quietly.
struct HWND__;
using HWND = HWND__*;

// A thread made by CreateThread.
struct ThreadObject;
using HANDLE = ThreadObject*;

// One message as GetMessageA delivers it.
struct MSG {
    HWND hwnd = nullptr;  // null for a thread message
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
};

constexpr WPARAM MAKEWPARAM(unsigned low, unsigned high)
{
    return static_cast<WPARAM>((low & 0xFFFFu) | ((high & 0xFFFFu) << 16));
}
constexpr LPARAM MAKELPARAM(unsigned low, unsigned high)
{
    return static_cast<LPARAM>((low & 0xFFFFu) | ((high & 0xFFFFu) << 16));
}
constexpr unsigned LOWORD(std::uintptr_t value) { return value & 0xFFFFu; }
constexpr unsigned HIWORD(std::uintptr_t value) { return (value >> 16) & 0xFFFFu; }

// Window messages.
enum : UINT {
    WM_NULL = 0,
    WM_DESTROY,        // the window is being destroyed; no answer expected
    WM_SETTEXT,        // lParam: const char*, the new text
    WM_GETTEXT,        // wParam: buffer size, lParam: char* buffer; answers the length copied
    WM_GETTEXTLENGTH,  // answers the text's length
    WM_SHOWWINDOW,     // wParam: nonzero to show, 0 to hide; answers the previous visibility
    WM_CLOSE,          // the close box; a dialog turns it into the Cancel command
    WM_QUIT,           // ends a message loop: GetMessageA answers 0
    WM_INITDIALOG,     // a dialog's controls exist; answer nonzero
    WM_COMMAND,        // wParam: MAKEWPARAM(control id, notification), lParam: the control
    WM_USER = 0x400,
};

// Progress bar messages.
enum : UINT {
    PBM_SETRANGE = WM_USER + 1,  // lParam: MAKELPARAM(low, high); answers the old range likewise
    PBM_SETPOS,                  // wParam: the position, kept within the range; answers the old one
    PBM_GETRANGE,                // wParam: nonzero for the low end; lParam: PBRANGE* or null
    PBM_GETPOS,
};

struct PBRANGE {
    int iLow = 0;
    int iHigh = 0;
};

// ShowWindow commands.
constexpr int SW_HIDE = 0;
constexpr int SW_SHOW = 5;

// Control identifiers and notifications of push buttons.
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr unsigned BN_CLICKED = 0;

// Message box styles. The console backend offers the one-button box; the
// icon decides the kind of message.
constexpr UINT MB_OK = 0x0;
constexpr UINT MB_ICONERROR = 0x10;
constexpr UINT MB_ICONWARNING = 0x30;
constexpr UINT MB_ICONINFORMATION = 0x40;

// Thread priorities for SetThreadPriority.
constexpr int THREAD_PRIORITY_NORMAL = 0;
constexpr int THREAD_PRIORITY_HIGHEST = 2;
