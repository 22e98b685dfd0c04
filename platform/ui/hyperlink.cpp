/*
 * Turns a static control into a clickable link. Its look (colours and visited flag) lives in the
 * window's record, which the methods that use it look up afresh from the window handle, doing
 * nothing when there is none; the object itself keeps only the target. ProcessWindowMessage turns
 * a click on the text, Enter or Space into Navigate, which opens the target and then marks the
 * record visited.
 */
#include "platform/ui/hyperlink.h"

#include "platform/base/text.h"
#include "platform/shell/process.h"
#include "platform/ui/window.h"
#include "platform/ui/window_object.h"
#include "platform/ui/window_redraw.h"

namespace {

using ui_detail::FindWindowObject;

// The rectangle of a link's text, in cells.
RECT TextRect(HWND window)
{
    auto record = FindWindowObject(window);
    // Without a record the width is 0, and PtInRect then holds for no point.
    return RECT {0, 0, record ? static_cast<int>(Utf8Length(record->text)) : 0, 1};
}

} // namespace

BOOL CHyperLinkImpl::Init()
{
    auto record = FindWindowObject(m_hWnd);
    if (!record) return false;
    // A window that is already a link keeps its colours and visited state; otherwise the whole
    // look is replaced, so SetLinkColor belongs after Init.
    if (!record->link.isLink) record->link = ui_detail::LinkLook {true, kLinkColor, kVisitedColor, false};
    ui_detail::Redraw(record);
    return true;
}

void CHyperLinkImpl::SetLinkColor(COLORREF color)
{
    if (auto record = FindWindowObject(m_hWnd)) {
        record->link.color = color;
        ui_detail::Redraw(record);
    }
}

BOOL CHyperLinkImpl::SetLabel(const char* label)
{
    return SetWindowTextA(m_hWnd, label);
}

BOOL CHyperLinkImpl::SetHyperLink(const char* target)
{
    if (!target) return false;
    target_ = target;
    return true;
}

bool CHyperLinkImpl::IsVisited() const
{
    auto record = FindWindowObject(m_hWnd);
    return record && record->link.visited;
}

void CHyperLinkImpl::Navigate()
{
    if (!shell::ShellOpen(target_)) return;
    if (auto record = FindWindowObject(m_hWnd)) {
        record->link.visited = true;
        ui_detail::Redraw(record);
    }
}

BOOL CHyperLinkImpl::ProcessWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                          LRESULT& result)
{
    const POINT point {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    const RECT text = TextRect(window);
    switch (message) {
    case WM_GETDLGCODE:
        result = DLGC_WANTALLKEYS;  // Enter activates the link, not the default button
        return true;
    case WM_CHAR:
        if (wParam != '\r' && wParam != ' ') return false;
        Navigate();
        result = 0;
        return true;
    case WM_LBUTTONDOWN:
        if (PtInRect(&text, point)) {
            SetFocus(window);
            SetCapture(window);
        }
        result = 0;
        return true;
    case WM_LBUTTONUP: {
        // Only a press on the text takes the capture, so a release without it began elsewhere.
        if (GetCapture() != window) return false;
        ReleaseCapture();
        if (PtInRect(&text, point)) Navigate();
        result = 0;
        return true;
    }
    default:
        return false;
    }
}
