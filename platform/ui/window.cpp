#include "platform/ui/window.h"

#include "platform/ui/console_backend.h"
#include "platform/ui/message_loop.h"
#include "platform/ui/thread.h"
#include "platform/ui/thread_queue.h"
#include "platform/ui/window_object.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <unordered_map>

namespace ui_detail {

namespace {

struct WindowTable {
    std::mutex lock;
    std::uintptr_t next = 1;
    std::unordered_map<std::uintptr_t, std::shared_ptr<Window>> windows;
};

// Never destroyed: window threads may still look windows up while the
// program exits.
WindowTable& Table()
{
    static WindowTable* table = new WindowTable;
    return *table;
}

std::uintptr_t Key(HWND handle) { return reinterpret_cast<std::uintptr_t>(handle); }

void Forget(HWND handle)
{
    auto& table = Table();
    std::lock_guard guard(table.lock);
    table.windows.erase(Key(handle));
}

std::shared_ptr<Window> TopLevelOf(const std::shared_ptr<Window>& window)
{
    if (window->kind == WindowKind::Dialog) return window;
    return FindWindowObject(window->parent);
}

DialogView ViewOf(const Window& dialog)
{
    DialogView view;
    view.title = dialog.text;
    view.visible = dialog.visible;
    for (const auto& control : dialog.controls) {
        switch (control->kind) {
        case WindowKind::Static:
            view.texts.push_back(control->text);
            break;
        case WindowKind::ProgressBar:
            view.hasBar = true;
            view.low = control->low;
            view.high = control->high;
            view.position = control->position;
            break;
        case WindowKind::PushButton:
            if (control->controlId == IDCANCEL) view.cancelButton = control->handle;
            break;
        case WindowKind::Dialog:
            break;
        }
    }
    return view;
}

// Tells the console what the window's dialog now looks like.
void Redraw(const std::shared_ptr<Window>& window)
{
    auto dialog = TopLevelOf(window);
    if (!dialog || dialog->destroying) return;
    ConsoleBackend::Instance().Update(dialog->handle, dialog->thread, ViewOf(*dialog));
}

LRESULT DefWindowProcedure(const std::shared_ptr<Window>& window, UINT message, WPARAM wParam,
                           LPARAM lParam)
{
    switch (message) {
    case WM_SETTEXT:
        if (!lParam) return 0;
        window->text = reinterpret_cast<const char*>(lParam);
        Redraw(window);
        return 1;
    case WM_GETTEXTLENGTH:
        return static_cast<LRESULT>(window->text.size());
    case WM_GETTEXT: {
        auto* buffer = reinterpret_cast<char*>(lParam);
        if (!buffer || wParam == 0) return 0;
        std::size_t length = std::min<std::size_t>(window->text.size(), wParam - 1);
        std::memcpy(buffer, window->text.data(), length);
        buffer[length] = '\0';
        return static_cast<LRESULT>(length);
    }
    case WM_SHOWWINDOW: {
        bool was = window->visible.exchange(wParam != 0);
        if (was != (wParam != 0)) Redraw(window);
        return was;
    }
    default:
        return 0;
    }
}

LRESULT ProgressBarProcedure(const std::shared_ptr<Window>& bar, UINT message, WPARAM wParam,
                             LPARAM lParam)
{
    switch (message) {
    case PBM_SETRANGE: {
        LRESULT old = MAKELPARAM(bar->low, bar->high);
        bar->low = static_cast<int>(LOWORD(lParam));
        bar->high = static_cast<int>(HIWORD(lParam));
        bar->position = std::clamp(bar->position, bar->low, std::max(bar->low, bar->high));
        Redraw(bar);
        return old;
    }
    case PBM_SETPOS: {
        LRESULT old = bar->position;
        bar->position = std::clamp(static_cast<int>(static_cast<std::intptr_t>(wParam)), bar->low,
                                   std::max(bar->low, bar->high));
        Redraw(bar);
        return old;
    }
    case PBM_GETRANGE:
        if (auto* range = reinterpret_cast<PBRANGE*>(lParam)) {
            range->iLow = bar->low;
            range->iHigh = bar->high;
        }
        return wParam ? bar->low : bar->high;
    case PBM_GETPOS:
        return bar->position;
    default:
        return DefWindowProcedure(bar, message, wParam, lParam);
    }
}

LRESULT DefDialogProcedure(const std::shared_ptr<Window>& dialog, UINT message, WPARAM wParam,
                           LPARAM lParam)
{
    if (message == WM_CLOSE) {
        HWND cancel = GetDlgItem(dialog->handle, IDCANCEL);
        return SendMessageA(dialog->handle, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                            reinterpret_cast<LPARAM>(cancel));
    }
    return DefWindowProcedure(dialog, message, wParam, lParam);
}

WindowKind KindOf(ControlKind kind)
{
    switch (kind) {
    case ControlKind::Static: return WindowKind::Static;
    case ControlKind::ProgressBar: return WindowKind::ProgressBar;
    case ControlKind::PushButton: return WindowKind::PushButton;
    }
    return WindowKind::Static;
}

} // namespace

std::shared_ptr<Window> FindWindowObject(HWND handle)
{
    if (!handle) return nullptr;
    auto& table = Table();
    std::lock_guard guard(table.lock);
    auto found = table.windows.find(Key(handle));
    return found == table.windows.end() ? nullptr : found->second;
}

void AddWindowObject(const std::shared_ptr<Window>& window)
{
    auto& table = Table();
    std::lock_guard guard(table.lock);
    window->handle = reinterpret_cast<HWND>(table.next++);
    table.windows.emplace(Key(window->handle), window);
}

LRESULT CallWindowProcedure(const std::shared_ptr<Window>& window, UINT message, WPARAM wParam,
                            LPARAM lParam)
{
    switch (window->kind) {
    case WindowKind::Dialog: {
        LRESULT result = 0;
        if (window->dialog &&
            DialogAccess::Process(*window->dialog, window->handle, message, wParam, lParam, result))
            return result;
        return DefDialogProcedure(window, message, wParam, lParam);
    }
    case WindowKind::ProgressBar:
        return ProgressBarProcedure(window, message, wParam, lParam);
    case WindowKind::Static:
    case WindowKind::PushButton:
        return DefWindowProcedure(window, message, wParam, lParam);
    }
    return 0;
}

void DestroyThreadWindows(DWORD thread)
{
    std::vector<HWND> dialogs;
    {
        auto& table = Table();
        std::lock_guard guard(table.lock);
        for (const auto& [key, window] : table.windows)
            if (window->thread == thread && window->kind == WindowKind::Dialog)
                dialogs.push_back(window->handle);
    }
    for (HWND dialog : dialogs) DestroyWindow(dialog);
}

} // namespace ui_detail

using namespace ui_detail;

HWND CDialogImpl::Create(HWND /*owner*/, LPARAM initParam)
{
    auto dialog = std::make_shared<Window>();
    dialog->thread = GetCurrentThreadId();
    dialog->kind = WindowKind::Dialog;
    dialog->text = template_.title;
    dialog->dialog = this;
    AddWindowObject(dialog);
    for (const auto& control : template_.controls) {
        auto child = std::make_shared<Window>();
        child->thread = dialog->thread;
        child->kind = KindOf(control.kind);
        child->controlId = control.id;
        child->parent = dialog->handle;
        child->text = control.text;
        child->visible = true;
        AddWindowObject(child);
        dialog->controls.push_back(child);
    }
    HWND handle = dialog->handle;
    CallWindowProcedure(dialog, WM_INITDIALOG, 0, initParam);
    if (!IsWindow(handle)) return nullptr;
    if (template_.visible) ShowWindow(handle, SW_SHOW);
    else Redraw(dialog);  // known to the console (for Ctrl-C) even while hidden
    return handle;
}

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
    buffer[0] = '\0';
    return static_cast<int>(
        SendMessageA(window, WM_GETTEXT, static_cast<WPARAM>(size), reinterpret_cast<LPARAM>(buffer)));
}

BOOL DestroyWindow(HWND handle)
{
    auto window = FindWindowObject(handle);
    if (!window || window->destroying || window->thread != GetCurrentThreadId()) return false;
    window->destroying = true;
    CallWindowProcedure(window, WM_DESTROY, 0, 0);
    if (window->kind == WindowKind::Dialog) ConsoleBackend::Instance().Remove(handle);
    for (const auto& control : window->controls) {
        control->destroying = true;
        CallWindowProcedure(control, WM_DESTROY, 0, 0);
        Forget(control->handle);
    }
    if (auto dialog = window->kind == WindowKind::Dialog ? nullptr : FindWindowObject(window->parent)) {
        auto& controls = dialog->controls;
        controls.erase(std::remove(controls.begin(), controls.end(), window), controls.end());
    }
    window->dialog = nullptr;
    Forget(handle);
    return true;
}

BOOL IsWindow(HWND window)
{
    return FindWindowObject(window) != nullptr;
}

BOOL IsWindowVisible(HWND handle)
{
    auto window = FindWindowObject(handle);
    if (!window || !window->visible) return false;
    if (window->kind == WindowKind::Dialog) return true;
    auto dialog = FindWindowObject(window->parent);
    return dialog && dialog->visible;
}

HWND GetDlgItem(HWND dialog, int id)
{
    auto window = FindWindowObject(dialog);
    if (!window || window->kind != WindowKind::Dialog) return nullptr;
    // The control list changes only on the dialog's thread; look it up in
    // the table, which every thread may read.
    auto& table = Table();
    std::lock_guard guard(table.lock);
    for (const auto& [key, control] : table.windows)
        if (control->parent == dialog && control->controlId == id) return control->handle;
    return nullptr;
}
