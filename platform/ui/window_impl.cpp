#include "platform/ui/window_impl.h"

#include "platform/ui/control_procedures.h"
#include "platform/ui/thread.h"
#include "platform/ui/window_object.h"
#include "platform/ui/window_redraw.h"

#include <utility>

using namespace ui_detail;

BOOL CWindowImpl::SubclassWindow(HWND handle)
{
    auto window = FindWindowObject(handle);
    if (!window || window->subclass || m_hWnd || window->thread != GetCurrentThreadId()) return false;
    window->subclass = this;
    m_hWnd = handle;
    Redraw(window);
    return true;
}

HWND CWindowImpl::UnsubclassWindow()
{
    HWND handle = std::exchange(m_hWnd, nullptr);
    if (auto window = FindWindowObject(handle); window && window->subclass == this) window->subclass = nullptr;
    return handle;
}

CWindowImpl::~CWindowImpl()
{
    UnsubclassWindow();
}

LRESULT CWindowImpl::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    auto window = FindWindowObject(m_hWnd);
    return window ? OwnProcedure(window, message, wParam, lParam) : 0;
}
