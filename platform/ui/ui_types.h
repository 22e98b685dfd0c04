// Handles, message records and the message and style values of the window
// layer.
//
// The layer offers what the system's windows call: threads with message
// loops, modeless and modal dialogs made from templates (static texts,
// progress bars, push buttons, check boxes, an edit field, a list), the save
// file dialog, hyperlinks and message boxes. Message numbers are the layer's
// own; callers use the names only.
#pragma once

#include "platform/base/integer_types.h"

#include <cstdint>

using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;
using INT_PTR = std::intptr_t;
using UINT_PTR = std::uintptr_t;
using LONG_PTR = std::intptr_t;
using COLORREF = std::uint32_t;  // 0x00BBGGRR

// A window: a dialog or one of its controls. A handle stays harmless after
// its window is gone: every call on it fails quietly.
struct HWND__;
using HWND = HWND__*;

// A thread made by CreateThread.
struct ThreadObject;
using HANDLE = ThreadObject*;

struct POINT {
    int x = 0, y = 0;
};
struct RECT {
    int left = 0, top = 0, right = 0, bottom = 0;
};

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
// The signed coordinates of a mouse message's lParam.
constexpr int GET_X_LPARAM(LPARAM value) { return static_cast<std::int16_t>(LOWORD(static_cast<std::uintptr_t>(value))); }
constexpr int GET_Y_LPARAM(LPARAM value) { return static_cast<std::int16_t>(HIWORD(static_cast<std::uintptr_t>(value))); }

constexpr COLORREF RGB(unsigned red, unsigned green, unsigned blue)
{
    return (red & 0xFFu) | ((green & 0xFFu) << 8) | ((blue & 0xFFu) << 16);
}
constexpr unsigned GetRValue(COLORREF color) { return color & 0xFFu; }
constexpr unsigned GetGValue(COLORREF color) { return (color >> 8) & 0xFFu; }
constexpr unsigned GetBValue(COLORREF color) { return (color >> 16) & 0xFFu; }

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
    WM_NOTIFY,         // wParam: the sender's id, lParam: NMHDR* (or a record that begins with one)
    WM_SETFOCUS,       // the window got the keyboard focus; wParam: the window that lost it
    WM_KILLFOCUS,      // the window lost the focus; wParam: the window that gets it
    WM_KEYDOWN,        // wParam: a virtual key (VK_...), lParam: KF_SHIFT when Shift was held
    WM_CHAR,           // wParam: a character (a Unicode code point; 13 Enter, 8 Backspace, 1..26 Ctrl-A..Z)
    WM_GETDLGCODE,     // answers which keys the control wants (DLGC_...)
    WM_LBUTTONDOWN,    // lParam: MAKELPARAM(x, y) in character cells from the window's corner
    WM_LBUTTONUP,      // the same; for the window holding the capture also outside it (negative)
    WM_USER = 0x400,
};

// Keys of WM_KEYDOWN.
enum : UINT {
    VK_BACK = 0x08,
    VK_TAB = 0x09,
    VK_RETURN = 0x0D,
    VK_ESCAPE = 0x1B,
    VK_END = 0x23,
    VK_HOME = 0x24,
    VK_LEFT = 0x25,
    VK_UP = 0x26,
    VK_RIGHT = 0x27,
    VK_DOWN = 0x28,
    VK_DELETE = 0x2E,
};
constexpr LPARAM KF_SHIFT = 0x1;

// Answers to WM_GETDLGCODE: what the dialog leaves to the control instead of
// handling it itself.
constexpr LRESULT DLGC_WANTARROWS = 0x1;    // Up and Down (otherwise they move the focus)
constexpr LRESULT DLGC_WANTCHARS = 0x2;     // printable characters (otherwise they press a button by its first letter)
constexpr LRESULT DLGC_WANTALLKEYS = 0x4;   // also Enter (otherwise it presses the default button)

// The header of a WM_NOTIFY record.
struct NMHDR {
    HWND hwndFrom = nullptr;
    UINT_PTR idFrom = 0;
    UINT code = 0;
};

// Button messages and states (check boxes, push buttons).
enum : UINT {
    BM_GETCHECK = WM_USER + 0x100,  // answers BST_CHECKED or BST_UNCHECKED
    BM_SETCHECK,                    // wParam: BST_CHECKED or BST_UNCHECKED
    BM_CLICK,                       // as if the user clicked it
};
constexpr UINT BST_UNCHECKED = 0;
constexpr UINT BST_CHECKED = 1;

// List box messages and notifications.
enum : UINT {
    LB_ADDSTRING = WM_USER + 0x200,  // lParam: const char*; answers its index
    LB_RESETCONTENT,
    LB_SETCURSEL,                    // wParam: the index (-1 for none); answers it, or LB_ERR
    LB_GETCURSEL,                    // answers the index, or LB_ERR when none
    LB_GETCOUNT,
};
constexpr LRESULT LB_ERR = -1;
constexpr unsigned LBN_SELCHANGE = 1;

// Edit field messages and notifications.
enum : UINT {
    EM_SETSEL = WM_USER + 0x300,  // wParam, lParam: byte offsets; the caret goes to lParam (-1: the end)
    EM_GETSEL,                    // answers MAKELPARAM(caret, caret)
    EM_LIMITTEXT,                 // wParam: the most bytes the field takes (0: no limit)
};
constexpr unsigned EN_CHANGE = 0x300;

// Window data slots of Get/SetWindowLongPtrA.
constexpr int GWLP_USERDATA = -21;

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
constexpr int IDYES = 6;
constexpr int IDNO = 7;
constexpr unsigned BN_CLICKED = 0;

// Message box styles: the buttons, then the icon, which decides the kind of
// message.
constexpr UINT MB_OK = 0x0;
constexpr UINT MB_YESNO = 0x4;
constexpr UINT MB_ICONERROR = 0x10;
constexpr UINT MB_ICONQUESTION = 0x20;
constexpr UINT MB_ICONWARNING = 0x30;
constexpr UINT MB_ICONINFORMATION = 0x40;
// The second button (No) answers Enter instead of the first.
constexpr UINT MB_DEFBUTTON2 = 0x100;

// Thread priorities for SetThreadPriority.
constexpr int THREAD_PRIORITY_NORMAL = 0;
constexpr int THREAD_PRIORITY_HIGHEST = 2;
