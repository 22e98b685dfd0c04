/*
 * Creates dialog windows from a template, runs them and ends the modal ones. Create leaves the
 * window to the thread's message loop, while DoModal marks it modal, runs a loop of its own and
 * destroys the window afterwards. EndDialog only records a result, which the loop hands back to
 * DoModal.
 */
#include "platform/ui/dialog.h"

#include "platform/ui/console_backend.h"
#include "platform/ui/control_procedures.h"
#include "platform/ui/desktop_backend.h"
#include "platform/ui/dialog_keys.h"
#include "platform/ui/message_loop.h"
#include "platform/ui/modal_loop.h"
#include "platform/ui/thread.h"
#include "platform/ui/window.h"
#include "platform/ui/window_object.h"
#include "platform/ui/window_redraw.h"

using namespace ui_detail;

HWND CDialogImpl::Create(HWND /*owner*/, LPARAM initParam)
{
    HWND handle = MakeDialogWindow(*this);
    CallWindowProcedure(FindWindowObject(handle), WM_INITDIALOG, 0, initParam);
    if (!IsWindow(handle)) return nullptr;
    if (template_.visible) ShowWindow(handle, SW_SHOW);
    else Redraw(FindWindowObject(handle));  // known to the console (for Ctrl-C) even while hidden
    return handle;
}

INT_PTR CDialogImpl::DoModal(HWND /*owner*/, LPARAM initParam)
{
    HWND previousFocus = GetFocus();
    HWND handle = MakeDialogWindow(*this);
    // Marked before WM_INITDIALOG is sent, because EndDialog refuses a window that is not modal
    // and the handler may already call it there.
    MarkModal(handle);
    LRESULT defaultFocus = CallWindowProcedure(FindWindowObject(handle), WM_INITDIALOG, 0, initParam);
    auto window = FindWindowObject(handle);
    if (!window) return -1;
    if (defaultFocus && GetActiveWindow() != handle) FocusDefaultControl(handle);
    auto& console = ConsoleBackend::Instance();
    if (ActiveDesktop() || console.CanShowModal()) {
        ShowWindow(handle, SW_SHOW);
    } else {
        window->visible = true;  // what would be shown, printed
        FormView form = FormOf(*window);
        window->visible = false;
        console.PrintDialog(form);
        // Posted, not sent, so the Cancel command waits in the queue until RunModalLoop below
        // takes it.
        PostMessageA(handle, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                     reinterpret_cast<LPARAM>(GetDlgItem(handle, IDCANCEL)));
    }
    INT_PTR result = RunModalLoop(handle);
    DestroyWindow(handle);
    if (IsWindow(previousFocus)) SetFocus(previousFocus);
    return result;
}

BOOL EndDialog(HWND handle, INT_PTR result)
{
    auto dialog = FindWindowObject(handle);
    if (!dialog || !dialog->modal || dialog->thread != GetCurrentThreadId()) return false;
    // The window stays alive here; the code that ran the modal loop destroys it once the loop has
    // returned.
    dialog->ended = true;
    dialog->result = result;
    return true;
}
