/*
 * Decides which keys a dialog uses up itself and which go on to the focused control. Moving the
 * focus and pressing buttons both work on a list of tab stops gathered afresh each time, so
 * controls shown or hidden meanwhile are accounted for. For arrows and typed characters the
 * focused control is first asked through WM_GETDLGCODE whether it wants them.
 */
#include "platform/ui/dialog_keys.h"

#include "platform/base/text.h"
#include "platform/ui/control_procedures.h"
#include "platform/ui/window.h"

#include <algorithm>
#include <string>
#include <vector>

namespace ui_detail {
namespace {

// The controls of a dialog and its panels that take the focus, in tab order.
void AddTabStops(const Window& dialog, std::vector<std::shared_ptr<Window>>& out)
{
    for (const auto& control : dialog.controls) {
        // A hidden panel drops out together with everything inside it, since the recursion below
        // is then not reached.
        if (!control->visible) continue;
        switch (control->kind) {
        case WindowKind::Dialog:
            AddTabStops(*control, out);
            break;
        case WindowKind::PushButton:
        case WindowKind::CheckBox:
        case WindowKind::Edit:
        case WindowKind::ListBox:
            out.push_back(control);
            break;
        case WindowKind::Static:
            if (control->link.isLink) out.push_back(control);
            break;
        default:
            break;
        }
    }
}

std::vector<std::shared_ptr<Window>> TabStops(const Window& dialog)
{
    std::vector<std::shared_ptr<Window>> stops;
    AddTabStops(dialog, stops);
    return stops;
}

void MoveFocus(const Window& dialog, bool backwards)
{
    auto stops = TabStops(dialog);
    if (stops.empty()) return;
    const HWND focus = GetFocus();
    auto at = std::find_if(stops.begin(), stops.end(), [focus](const auto& w) { return w->handle == focus; });
    std::size_t index = at == stops.end() ? 0 : static_cast<std::size_t>(at - stops.begin());
    // Adding size - 1 steps back without going below zero in unsigned arithmetic: with 4 stops,
    // index 0 gives (0 + 3) % 4 = 3, the last one. A focus outside the list goes to the first
    // stop, or to the last when moving backwards.
    if (at != stops.end()) index = (index + (backwards ? stops.size() - 1 : 1)) % stops.size();
    else if (backwards) index = stops.size() - 1;
    SetFocus(stops[index]->handle);
}

LRESULT DialogCodeOf(const std::shared_ptr<Window>& control)
{
    return control ? CallWindowProcedure(control, WM_GETDLGCODE, 0, 0) : 0;
}

void PressDefault(const std::shared_ptr<Window>& dialog)
{
    for (const auto& stop : TabStops(*dialog)) {
        if (stop->kind == WindowKind::PushButton && stop->isDefault) {
            CallWindowProcedure(stop, BM_CLICK, 0, 0);
            return;
        }
    }
    // Without a default button among the visible stops the dialog still gets the IDOK command,
    // with no control handle.
    SendMessageA(dialog->handle, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
}

} // namespace

bool HandleDialogKey(const std::shared_ptr<Window>& dialog, const MSG& message)
{
    auto focus = FindWindowObject(GetFocus());
    if (message.message == WM_KEYDOWN) {
        switch (message.wParam) {
        case VK_TAB:
            MoveFocus(*dialog, (message.lParam & KF_SHIFT) != 0);
            return true;
        case VK_ESCAPE:
            SendMessageA(dialog->handle, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                         reinterpret_cast<LPARAM>(GetDlgItem(dialog->handle, IDCANCEL)));
            return true;
        case VK_UP:
        case VK_DOWN:
            if (DialogCodeOf(focus) & DLGC_WANTARROWS) return false;
            MoveFocus(*dialog, message.wParam == VK_UP);
            return true;
        default:
            return false;
        }
    }
    if (message.message != WM_CHAR) return false;
    auto c = static_cast<char32_t>(message.wParam);
    if (c == '\r') {
        // A focused push button is pressed ahead of the default one; other controls may keep Enter
        // for themselves, and only then is the default pressed.
        if (focus && focus->kind == WindowKind::PushButton) CallWindowProcedure(focus, BM_CLICK, 0, 0);
        else if (DialogCodeOf(focus) & DLGC_WANTALLKEYS) return false;
        else PressDefault(dialog);
        return true;
    }
    // The upper bound keeps the cast to char below within ASCII.
    if (c <= ' ' || c >= 127 || (DialogCodeOf(focus) & DLGC_WANTCHARS)) return false;
    for (const auto& stop : TabStops(*dialog)) {
        // The first match in tab order wins: with "Save" before "Skip", both "s" and "S" press
        // "Save".
        if (stop->kind == WindowKind::PushButton && !stop->text.empty() &&
            AsciiLower(stop->text.substr(0, 1)) == AsciiLower(std::string(1, static_cast<char>(c)))) {
            CallWindowProcedure(stop, BM_CLICK, 0, 0);
            return true;
        }
    }
    return false;
}

void FocusDefaultControl(HWND handle)
{
    auto dialog = FindWindowObject(handle);
    if (!dialog) return;
    auto stops = TabStops(*dialog);
    auto button = std::find_if(stops.begin(), stops.end(), [](const auto& w) { return w->isDefault; });
    if (button != stops.end()) SetFocus((*button)->handle);
    else if (!stops.empty()) SetFocus(stops.front()->handle);
}

} // namespace ui_detail
