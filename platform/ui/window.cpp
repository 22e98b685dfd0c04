/*
 * Implements the window calls on handles that are looked up each time rather than dereferenced.
 * Text, visibility and check states travel as messages through SendMessageA, so they also work
 * from other threads, while DestroyWindow, SetFocus and SetCapture act only on windows of the
 * calling thread. Focus and capture are kept per thread; the cursor is shared by the whole
 * process. Destruction runs from a window down through its controls, clearing focus, capture and
 * subclass links on the way.
 */
#include "platform/ui/window.h"

#include "platform/ui/console_backend.h"
#include "platform/ui/control_procedures.h"
#include "platform/ui/desktop_backend.h"
#include "platform/ui/message_loop.h"
#include "platform/ui/thread.h"
#include "platform/ui/window_object.h"
#include "platform/ui/window_redraw.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <utility>

using namespace ui_detail;

namespace {

// The focus and the mouse capture belong to a thread, as its keys and
// clicks do.
thread_local HWND focusWindow = nullptr;
thread_local HWND captureWindow = nullptr;

void DestroyControls(const std::shared_ptr<Window>& window)
{
    const auto controls = window->controls;  // a panel takes itself out of the list
    for (const auto& control : controls) {
        if (control->kind == WindowKind::Dialog) {
            DestroyWindow(control->handle);
            continue;
        }
        // Set before WM_DESTROY, so a DestroyWindow on this control from within its handler
        // returns false instead of starting over.
        control->destroying = true;
        CallWindowProcedure(control, WM_DESTROY, 0, 0);
        // Both directions of the link are cut, so the subclass object no longer holds a handle
        // that is about to be forgotten.
        if (control->subclass) {
            control->subclass->m_hWnd = nullptr;
            control->subclass = nullptr;
        }
        if (focusWindow == control->handle) focusWindow = nullptr;
        if (captureWindow == control->handle) captureWindow = nullptr;
        ForgetWindowObject(control->handle);
    }
}

} // namespace

BOOL ShowWindow(HWND window, int command)
{
    return SendMessageA(window, WM_SHOWWINDOW, command == SW_HIDE ? 0 : 1, 0) != 0;
}

BOOL SetWindowTextA(HWND window, const char* text)
{
    if (!text) return false;
    return SendMessageA(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text)) != 0;
}

int GetWindowTextA(HWND window, char* buffer, int size)
{
    if (!buffer || size <= 0) return 0;
    // Ends the buffer first, so it holds an empty text even when the send finds no window and
    // answers 0.
    buffer[0] = '\0';
    return static_cast<int>(
        SendMessageA(window, WM_GETTEXT, static_cast<WPARAM>(size), reinterpret_cast<LPARAM>(buffer)));
}

BOOL DestroyWindow(HWND handle)
{
    auto window = FindWindowObject(handle);
    // The destroying flag turns away a second call made while WM_DESTROY is handled; the thread
    // test matters because the focus and capture cleared below are the calling thread's own.
    if (!window || window->destroying || window->thread != GetCurrentThreadId()) return false;
    window->destroying = true;
    CallWindowProcedure(window, WM_DESTROY, 0, 0);
    if (window->kind == WindowKind::Dialog && !window->parent) {
        if (DesktopBackend* desktop = ActiveDesktop()) desktop->Remove(handle);
        else ConsoleBackend::Instance().Remove(handle);
    }
    // Comes after the window's own WM_DESTROY, whose handler therefore still has the controls in
    // place.
    DestroyControls(window);
    if (window->subclass) {
        window->subclass->m_hWnd = nullptr;
        window->subclass = nullptr;
    }
    if (auto holder = FindWindowObject(window->parent)) {
        auto& controls = holder->controls;
        controls.erase(std::remove(controls.begin(), controls.end(), window), controls.end());
    }
    if (focusWindow == handle) focusWindow = nullptr;
    if (captureWindow == handle) captureWindow = nullptr;
    window->dialog = nullptr;
    ForgetWindowObject(handle);
    return true;
}

BOOL IsWindow(HWND window)
{
    return FindWindowObject(window) != nullptr;
}

BOOL IsWindowVisible(HWND handle)
{
    // Climbs from the window to its top level: one hidden ancestor gives false, and so does a
    // parent that can no longer be found, which ends the loop early.
    for (auto window = FindWindowObject(handle); window; window = FindWindowObject(window->parent)) {
        if (!window->visible) return false;
        if (!window->parent) return true;
    }
    return false;
}

HWND GetDlgItem(HWND dialog, int id)
{
    auto window = FindWindowObject(dialog);
    if (!window || window->kind != WindowKind::Dialog) return nullptr;
    return FindDialogControl(dialog, id);
}

int GetDlgCtrlID(HWND control)
{
    auto window = FindWindowObject(control);
    return window ? window->controlId : 0;
}

HWND GetParent(HWND handle)
{
    auto window = FindWindowObject(handle);
    return window ? window->parent : nullptr;
}

BOOL GetClientRect(HWND handle, RECT* rect)
{
    auto window = FindWindowObject(handle);
    if (!window || !rect) return false;
    *rect = RECT {0, 0, window->cellsAcross, window->cellsDown};
    return true;
}

BOOL PtInRect(const RECT* rect, POINT point)
{
    // Left and top belong to the rectangle, right and bottom do not: {0, 0, 10, 2} takes in (9, 1)
    // but not (10, 1) or (9, 2).
    return rect && point.x >= rect->left && point.x < rect->right && point.y >= rect->top &&
           point.y < rect->bottom;
}

BOOL CheckDlgButton(HWND dialog, int id, UINT check)
{
    HWND button = GetDlgItem(dialog, id);
    if (!button) return false;
    SendMessageA(button, BM_SETCHECK, check, 0);
    return true;
}

UINT IsDlgButtonChecked(HWND dialog, int id)
{
    // Without such a button the send answers 0, which reads as BST_UNCHECKED.
    return static_cast<UINT>(SendMessageA(GetDlgItem(dialog, id), BM_GETCHECK, 0, 0));
}

HWND SetFocus(HWND handle)
{
    auto window = FindWindowObject(handle);
    if (!window || window->thread != GetCurrentThreadId()) return nullptr;
    HWND previous = focusWindow;
    if (previous == handle) return previous;
    auto old = FindWindowObject(previous);
    // Changed before either message goes out, so a WM_KILLFOCUS handler that asks GetFocus already
    // gets the new window.
    focusWindow = handle;
    if (old) {
        old->focused = false;
        CallWindowProcedure(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(handle), 0);
        Redraw(old);
    }
    window->focused = true;
    CallWindowProcedure(window, WM_SETFOCUS, reinterpret_cast<WPARAM>(previous), 0);
    Redraw(window);
    return previous;
}

HWND GetFocus()
{
    return FindWindowObject(focusWindow) ? focusWindow : nullptr;
}

HWND GetActiveWindow()
{
    auto top = TopLevelOf(FindWindowObject(focusWindow));
    return top ? top->handle : nullptr;
}

HWND GetForegroundWindow()
{
    DesktopBackend* desktop = ActiveDesktop();
    return desktop ? desktop->Foreground() : ConsoleBackend::Instance().ForegroundDialog();
}

struct CursorShape {
    const char* name;
};

namespace {

constexpr CursorShape kArrow {IDC_ARROW};
constexpr CursorShape kWait {IDC_WAIT};
// Atomic and not thread_local: a cursor set on one thread is also what GetCursor returns on the
// others.
std::atomic<HCURSOR> currentCursor {&kArrow};

} // namespace

HCURSOR LoadCursorA(void* instance, const char* name)
{
    if (instance || !name) return nullptr;
    if (std::strcmp(name, IDC_ARROW) == 0) return &kArrow;
    if (std::strcmp(name, IDC_WAIT) == 0) return &kWait;
    return nullptr;
}

HCURSOR SetCursor(HCURSOR cursor) { return currentCursor.exchange(cursor); }

HCURSOR GetCursor() { return currentCursor.load(); }

HWND SetCapture(HWND handle)
{
    HWND previous = captureWindow;
    // A handle that is gone or belongs to another thread leaves the capture as it was; the return
    // value is the same either way.
    if (auto window = FindWindowObject(handle); window && window->thread == GetCurrentThreadId())
        captureWindow = handle;
    return previous;
}

BOOL ReleaseCapture()
{
    captureWindow = nullptr;
    return true;
}

HWND GetCapture()
{
    return FindWindowObject(captureWindow) ? captureWindow : nullptr;
}

LONG_PTR SetWindowLongPtrA(HWND handle, int index, LONG_PTR value)
{
    auto window = FindWindowObject(handle);
    if (!window || index != GWLP_USERDATA) return 0;
    // Gives back the old value, so a 0 can be what the slot held as well as a failed call.
    return std::exchange(window->userData, value);
}

LONG_PTR GetWindowLongPtrA(HWND handle, int index)
{
    auto window = FindWindowObject(handle);
    return window && index == GWLP_USERDATA ? window->userData : 0;
}
