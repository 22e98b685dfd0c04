// Subclassing: an object that takes over the messages of an existing window
// (a control of a dialog) before its own procedure sees them.
#pragma once

#include "platform/ui/ui_types.h"

namespace ui_detail { struct SubclassAccess; }

class CWindowImpl {
public:
    CWindowImpl(const CWindowImpl&) = delete;
    CWindowImpl& operator=(const CWindowImpl&) = delete;

    // Takes over `window`'s messages, on the window's thread. False when
    // the window is gone, is taken over already, or this object holds
    // another window.
    BOOL SubclassWindow(HWND window);
    // Gives the window back; returns it (null when none was held). A window
    // that is destroyed is given back by itself after its WM_DESTROY.
    HWND UnsubclassWindow();

    HWND m_hWnd = nullptr;

protected:
    CWindowImpl() = default;
    // Gives the window back when it still holds it.
    ~CWindowImpl();

    // Answers `message` in `result` and returns nonzero when handled; what is
    // not handled goes to the window's own procedure.
    virtual BOOL ProcessWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                      LRESULT& result) = 0;

    // The window's own procedure for `message`.
    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);

private:
    friend struct ui_detail::SubclassAccess;
};
