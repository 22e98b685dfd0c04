// The layer's record of one window and the table that maps handles to
// records. Not for the system's code.
//
// Handles are numbers that are never reused, so a handle kept after its
// window is gone finds nothing instead of another window. A record's
// state (text, visibility, range and position) is changed only on the
// window's thread; other threads reach it through sent messages.
#pragma once

#include "platform/ui/dialog.h"
#include "platform/ui/ui_types.h"

#include <atomic>
#include <memory>
#include <string>
#include <vector>

namespace ui_detail {

enum class WindowKind { Dialog, Static, ProgressBar, PushButton };

struct Window {
    HWND handle = nullptr;
    DWORD thread = 0;
    WindowKind kind = WindowKind::Dialog;
    int controlId = 0;
    HWND parent = nullptr;                    // the dialog of a control
    std::string text;
    std::atomic<bool> visible {false};
    bool destroying = false;
    int low = 0, high = 100, position = 0;   // progress bars
    CDialogImpl* dialog = nullptr;            // dialogs; not owned
    std::vector<std::shared_ptr<Window>> controls;
};

struct DialogAccess {
    static const DialogTemplate& Template(const CDialogImpl& dialog) { return dialog.template_; }
    static BOOL Process(CDialogImpl& dialog, HWND window, UINT message, WPARAM wParam,
                        LPARAM lParam, LRESULT& result)
    {
        return dialog.ProcessWindowMessage(window, message, wParam, lParam, result);
    }
};

std::shared_ptr<Window> FindWindowObject(HWND handle);
// Hands a handle to the record and enters it in the table.
void AddWindowObject(const std::shared_ptr<Window>& window);
// Calls the window's procedure on the calling thread.
LRESULT CallWindowProcedure(const std::shared_ptr<Window>& window, UINT message, WPARAM wParam,
                            LPARAM lParam);
// Destroys every window of a thread that is ending.
void DestroyThreadWindows(DWORD thread);

} // namespace ui_detail
