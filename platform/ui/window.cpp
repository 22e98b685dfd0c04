#include "platform/ui/window.h"

#include "platform/base/text.h"
#include "platform/ui/console_backend.h"
#include "platform/ui/desktop_backend.h"
#include "platform/ui/message_loop.h"
#include "platform/ui/thread.h"
#include "platform/ui/thread_queue.h"
#include "platform/ui/window_object.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

namespace ui_detail {

struct SubclassAccess {
    static BOOL Process(CWindowImpl& window, HWND handle, UINT message, WPARAM wParam, LPARAM lParam,
                        LRESULT& result)
    {
        return window.ProcessWindowMessage(handle, message, wParam, lParam, result);
    }
};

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

// The focus and the mouse capture belong to a thread, as its keys and
// clicks do.
thread_local HWND focusWindow = nullptr;
thread_local HWND captureWindow = nullptr;

std::uintptr_t Key(HWND handle) { return reinterpret_cast<std::uintptr_t>(handle); }

// Texts that PostTypedText left for edit fields, until their threads take
// them; a window's entry goes with it.
struct TypedTexts {
    std::mutex lock;
    std::unordered_map<std::uintptr_t, std::string> texts;
};

TypedTexts& Typed()
{
    static TypedTexts* typed = new TypedTexts;
    return *typed;
}

void Forget(HWND handle)
{
    {
        auto& table = Table();
        std::lock_guard guard(table.lock);
        table.windows.erase(Key(handle));
    }
    auto& typed = Typed();
    std::lock_guard guard(typed.lock);
    typed.texts.erase(Key(handle));
}

std::optional<std::string> TakeTypedText(HWND handle)
{
    auto& typed = Typed();
    std::lock_guard guard(typed.lock);
    auto found = typed.texts.find(Key(handle));
    if (found == typed.texts.end()) return std::nullopt;
    std::string text = std::move(found->second);
    typed.texts.erase(found);
    return text;
}


std::shared_ptr<Window> TopLevelOf(const std::shared_ptr<Window>& window)
{
    auto current = window;
    while (current && current->parent) current = FindWindowObject(current->parent);
    return current;
}

FormControlKind FormKindOf(const Window& control)
{
    switch (control.kind) {
    case WindowKind::Static: return control.link.isLink ? FormControlKind::Link : FormControlKind::Static;
    case WindowKind::ProgressBar: return FormControlKind::ProgressBar;
    case WindowKind::PushButton: return FormControlKind::PushButton;
    case WindowKind::CheckBox: return FormControlKind::CheckBox;
    case WindowKind::Edit: return FormControlKind::Edit;
    case WindowKind::ListBox: return FormControlKind::ListBox;
    case WindowKind::EtchedLine: return FormControlKind::Line;
    case WindowKind::Dialog: break;
    }
    return FormControlKind::Static;
}

// The controls of a dialog and of its panels, panels' with their offset.
void AddFormControls(const Window& dialog, int dx, int dy, bool inPanel, std::vector<FormControl>& out)
{
    for (const auto& control : dialog.controls) {
        if (!control->visible) continue;
        if (control->kind == WindowKind::Dialog) {
            AddFormControls(*control, dx + control->rect.x, dy + control->rect.y, true, out);
            continue;
        }
        FormControl view;
        view.handle = control->handle;
        view.id = control->controlId;
        view.inPanel = inPanel;
        view.kind = FormKindOf(*control);
        view.rect = control->rect;
        view.rect.x += dx;
        view.rect.y += dy;
        view.text = control->text;
        view.focused = control->focused;
        view.checked = control->checked;
        view.isDefault = control->isDefault;
        view.color = control->link.visited ? control->link.visitedColor : control->link.color;
        view.visited = control->link.visited;
        view.items = control->items;
        view.selection = control->selection;
        view.caret = control->caret;
        view.position = control->position;
        view.low = control->low;
        view.high = control->high;
        out.push_back(std::move(view));
    }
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
        default:
            break;
        }
    }
    return view;
}

FormView FormOf(const Window& dialog)
{
    FormView form;
    form.title = dialog.text;
    form.kind = dialog.dialogKind;
    form.icon = dialog.icon;
    form.modal = dialog.modal;
    form.width = dialog.width;
    if (dialog.dialogKind == DialogKind::FileDialog) form.patterns = dialog.items;
    AddFormControls(dialog, 0, 0, false, form.controls);
    return form;
}

void NotifyParent(const Window& control, unsigned code)
{
    SendMessageA(control.parent, WM_COMMAND, MAKEWPARAM(control.controlId, code),
                 reinterpret_cast<LPARAM>(control.handle));
}

// A press that ends where it began, or the keyboard's equivalent.
void Click(const std::shared_ptr<Window>& button)
{
    if (button->kind == WindowKind::CheckBox) {
        button->checked = !button->checked;
        Redraw(button);
    }
    NotifyParent(*button, BN_CLICKED);
}

// A release that counts as a click: the button went down on the control,
// which took the capture, and comes up on it.
bool ReleasedInside(const std::shared_ptr<Window>& window, LPARAM point)
{
    bool held = captureWindow == window->handle;
    if (held) ReleaseCapture();
    int x = GET_X_LPARAM(point), y = GET_Y_LPARAM(point);
    return held && x >= 0 && y >= 0 && x < window->cellsAcross && y < window->cellsDown;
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

// Push buttons and check boxes.
LRESULT ButtonProcedure(const std::shared_ptr<Window>& button, UINT message, WPARAM wParam,
                        LPARAM lParam)
{
    switch (message) {
    case WM_CHAR:
        if (wParam == ' ') Click(button);
        return 0;
    case BM_CLICK:
        Click(button);
        return 0;
    case BM_GETCHECK:
        return button->checked ? BST_CHECKED : BST_UNCHECKED;
    case BM_SETCHECK:
        if (button->kind != WindowKind::CheckBox) return 0;
        button->checked = wParam == BST_CHECKED;
        Redraw(button);
        return 0;
    case WM_LBUTTONDOWN:
        SetFocus(button->handle);
        SetCapture(button->handle);
        return 0;
    case WM_LBUTTONUP:
        if (ReleasedInside(button, lParam)) Click(button);
        return 0;
    default:
        return DefWindowProcedure(button, message, wParam, lParam);
    }
}

// One line of text with a caret, edited as a shell's line is.
LRESULT EditProcedure(const std::shared_ptr<Window>& edit, UINT message, WPARAM wParam, LPARAM lParam)
{
    std::string& text = edit->text;
    std::size_t& caret = edit->caret;
    const std::string before = text;
    switch (message) {
    case WM_GETDLGCODE:
        return DLGC_WANTCHARS;
    case WM_SETTEXT: {
        LRESULT done = DefWindowProcedure(edit, message, wParam, lParam);
        caret = text.size();
        Redraw(edit);
        return done;
    }
    case EM_SETSEL: {
        auto to = static_cast<std::intptr_t>(lParam);
        caret = to < 0 ? text.size() : std::min<std::size_t>(static_cast<std::size_t>(to), text.size());
        while (caret > 0 && caret < text.size() && (static_cast<unsigned char>(text[caret]) & 0xC0) == 0x80)
            --caret;
        Redraw(edit);
        return 0;
    }
    case EM_GETSEL:
        return MAKELPARAM(static_cast<unsigned>(caret), static_cast<unsigned>(caret));
    case EM_LIMITTEXT:
        edit->limit = wParam;
        return 0;
    case kTakeTypedText: {
        auto typed = TakeTypedText(edit->handle);
        if (!typed) return 0;
        text = std::move(*typed);
        caret = text.size();
        break;
    }
    case WM_CHAR: {
        auto c = static_cast<char32_t>(wParam);
        if (c >= 32 && c != 127) {
            std::string piece = Utf8Encode(c);
            if (edit->limit && text.size() + piece.size() > edit->limit) return 0;
            text.insert(caret, piece);
            caret += piece.size();
        } else if (c == 8 && caret > 0) {  // Backspace
            std::size_t from = Utf8Previous(text, caret);
            text.erase(from, caret - from);
            caret = from;
        } else if (c == 1) {  // Ctrl-A: to the start
            caret = 0;
        } else if (c == 5) {  // Ctrl-E: to the end
            caret = text.size();
        } else if (c == 21) {  // Ctrl-U: delete to the start
            text.erase(0, caret);
            caret = 0;
        } else if (c == 11) {  // Ctrl-K: delete to the end
            text.erase(caret);
        } else if (c == 23) {  // Ctrl-W: delete the word before the caret
            std::size_t from = caret;
            while (from > 0 && text[from - 1] == ' ') --from;
            while (from > 0 && text[from - 1] != ' ' && text[from - 1] != '/') --from;
            text.erase(from, caret - from);
            caret = from;
        }
        break;
    }
    case WM_KEYDOWN:
        switch (wParam) {
        case VK_LEFT: caret = Utf8Previous(text, caret); break;
        case VK_RIGHT: caret = Utf8Next(text, caret); break;
        case VK_HOME: caret = 0; break;
        case VK_END: caret = text.size(); break;
        case VK_DELETE: text.erase(caret, Utf8Next(text, caret) - caret); break;
        default: return 0;
        }
        break;
    case WM_LBUTTONDOWN: {
        SetFocus(edit->handle);
        std::size_t column = static_cast<std::size_t>(std::max(0, GET_X_LPARAM(lParam)));
        caret = Utf8Prefix(text, column).size();
        break;
    }
    default:
        return DefWindowProcedure(edit, message, wParam, lParam);
    }
    Redraw(edit);
    if (text != before) NotifyParent(*edit, EN_CHANGE);
    return 0;
}

LRESULT ListBoxProcedure(const std::shared_ptr<Window>& list, UINT message, WPARAM wParam, LPARAM lParam)
{
    const int count = static_cast<int>(list->items.size());
    auto choose = [&](int index) {
        index = std::clamp(index, 0, count - 1);
        if (count == 0 || index == list->selection) return;
        list->selection = index;
        Redraw(list);
        NotifyParent(*list, LBN_SELCHANGE);
    };
    switch (message) {
    case WM_GETDLGCODE:
        return DLGC_WANTARROWS;
    case LB_ADDSTRING:
        if (!lParam) return LB_ERR;
        list->items.emplace_back(reinterpret_cast<const char*>(lParam));
        Redraw(list);
        return count;
    case LB_RESETCONTENT:
        list->items.clear();
        list->selection = -1;
        Redraw(list);
        return 0;
    case LB_SETCURSEL: {
        auto index = static_cast<std::intptr_t>(wParam);
        if (index >= count) return LB_ERR;
        list->selection = index < 0 ? -1 : static_cast<int>(index);
        Redraw(list);
        return index < 0 ? LB_ERR : index;
    }
    case LB_GETCURSEL:
        return list->selection < 0 ? LB_ERR : list->selection;
    case LB_GETCOUNT:
        return count;
    case WM_KEYDOWN:
        switch (wParam) {
        case VK_UP: choose(list->selection - 1); break;
        case VK_DOWN: choose(list->selection + 1); break;
        case VK_HOME: choose(0); break;
        case VK_END: choose(count - 1); break;
        }
        return 0;
    case WM_LBUTTONDOWN:
        SetFocus(list->handle);
        if (GET_Y_LPARAM(lParam) >= 0 && GET_Y_LPARAM(lParam) < count) choose(GET_Y_LPARAM(lParam));
        return 0;
    default:
        return DefWindowProcedure(list, message, wParam, lParam);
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

// The window's own procedure, without the object that took it over.
LRESULT OwnProcedure(const std::shared_ptr<Window>& window, UINT message, WPARAM wParam, LPARAM lParam)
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
    case WindowKind::PushButton:
    case WindowKind::CheckBox:
        return ButtonProcedure(window, message, wParam, lParam);
    case WindowKind::Edit:
        return EditProcedure(window, message, wParam, lParam);
    case WindowKind::ListBox:
        return ListBoxProcedure(window, message, wParam, lParam);
    case WindowKind::Static:
    case WindowKind::EtchedLine:
        return DefWindowProcedure(window, message, wParam, lParam);
    }
    return 0;
}

WindowKind KindOf(ControlKind kind)
{
    switch (kind) {
    case ControlKind::Static: return WindowKind::Static;
    case ControlKind::ProgressBar: return WindowKind::ProgressBar;
    case ControlKind::PushButton:
    case ControlKind::DefPushButton: return WindowKind::PushButton;
    case ControlKind::CheckBox: return WindowKind::CheckBox;
    case ControlKind::Edit: return WindowKind::Edit;
    case ControlKind::ListBox: return WindowKind::ListBox;
    case ControlKind::EtchedLine: return WindowKind::EtchedLine;
    }
    return WindowKind::Static;
}

// The controls of a dialog and its panels that take the focus, in tab order.
void AddTabStops(const Window& dialog, std::vector<std::shared_ptr<Window>>& out)
{
    for (const auto& control : dialog.controls) {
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
    auto at = std::find_if(stops.begin(), stops.end(), [](const auto& w) { return w->handle == focusWindow; });
    std::size_t index = at == stops.end() ? 0 : static_cast<std::size_t>(at - stops.begin());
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
    SendMessageA(dialog->handle, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
}

// The keys a dialog handles for its controls: Tab, Escape, Enter, the
// arrows that move the focus, and a button's first letter. True when the
// message was used up.
bool HandleDialogKey(const std::shared_ptr<Window>& dialog, const MSG& message)
{
    auto focus = FindWindowObject(focusWindow);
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
        if (focus && focus->kind == WindowKind::PushButton) CallWindowProcedure(focus, BM_CLICK, 0, 0);
        else if (DialogCodeOf(focus) & DLGC_WANTALLKEYS) return false;
        else PressDefault(dialog);
        return true;
    }
    if (c <= ' ' || c >= 127 || (DialogCodeOf(focus) & DLGC_WANTCHARS)) return false;
    for (const auto& stop : TabStops(*dialog)) {
        if (stop->kind == WindowKind::PushButton && !stop->text.empty() &&
            AsciiLower(stop->text.substr(0, 1)) == AsciiLower(std::string(1, static_cast<char>(c)))) {
            CallWindowProcedure(stop, BM_CLICK, 0, 0);
            return true;
        }
    }
    return false;
}

void DestroyControls(const std::shared_ptr<Window>& window)
{
    const auto controls = window->controls;  // a panel takes itself out of the list
    for (const auto& control : controls) {
        if (control->kind == WindowKind::Dialog) {
            DestroyWindow(control->handle);
            continue;
        }
        control->destroying = true;
        CallWindowProcedure(control, WM_DESTROY, 0, 0);
        if (control->subclass) {
            control->subclass->m_hWnd = nullptr;
            control->subclass = nullptr;
        }
        if (focusWindow == control->handle) focusWindow = nullptr;
        if (captureWindow == control->handle) captureWindow = nullptr;
        Forget(control->handle);
    }
}

} // namespace

void Redraw(const std::shared_ptr<Window>& window)
{
    auto dialog = TopLevelOf(window);
    if (!dialog || dialog->destroying) return;
    if (DesktopBackend* desktop = ActiveDesktop())
        desktop->Show(dialog->handle, FormOf(*dialog), dialog->visible);
    else if (dialog->modal)
        ConsoleBackend::Instance().UpdateModal(dialog->handle, dialog->thread, dialog->visible, FormOf(*dialog));
    else
        ConsoleBackend::Instance().Update(dialog->handle, dialog->thread, ViewOf(*dialog));
}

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
    if (CWindowImpl* subclass = window->subclass) {
        LRESULT result = 0;
        if (SubclassAccess::Process(*subclass, window->handle, message, wParam, lParam, result))
            return result;
    }
    return OwnProcedure(window, message, wParam, lParam);
}

void DestroyThreadWindows(DWORD thread)
{
    std::vector<HWND> dialogs;
    {
        auto& table = Table();
        std::lock_guard guard(table.lock);
        for (const auto& [key, window] : table.windows)
            if (window->thread == thread && window->kind == WindowKind::Dialog && !window->parent)
                dialogs.push_back(window->handle);
    }
    for (HWND dialog : dialogs) DestroyWindow(dialog);
}

HWND MakeDialogWindow(CDialogImpl& owner, HWND parent, DialogRect where)
{
    const DialogTemplate& form = DialogAccess::Template(owner);
    auto dialog = std::make_shared<Window>();
    dialog->thread = GetCurrentThreadId();
    dialog->kind = WindowKind::Dialog;
    dialog->text = form.title;
    dialog->width = form.width;
    dialog->dialogKind = form.kind;
    dialog->icon = form.icon;
    dialog->dialog = &owner;
    dialog->parent = parent;
    dialog->rect = where;
    AddWindowObject(dialog);
    AddControls(dialog->handle, form.controls);
    if (auto holder = FindWindowObject(parent)) {
        dialog->visible = true;  // shown with the dialog that holds it
        holder->controls.push_back(dialog);
    }
    return dialog->handle;
}

void AddControls(HWND handle, const std::vector<ControlTemplate>& controls)
{
    auto dialog = FindWindowObject(handle);
    if (!dialog) return;
    for (const auto& control : controls) {
        auto child = std::make_shared<Window>();
        child->thread = dialog->thread;
        child->kind = KindOf(control.kind);
        child->controlId = control.id;
        child->parent = dialog->handle;
        child->text = control.text;
        child->rect = control.rect;
        child->isDefault = control.kind == ControlKind::DefPushButton;
        child->caret = child->text.size();
        child->visible = true;
        AddWindowObject(child);
        dialog->controls.push_back(child);
    }
}

void MarkModal(HWND handle)
{
    if (auto dialog = FindWindowObject(handle)) dialog->modal = true;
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

void NoteDrawnSize(HWND handle, int across, int down)
{
    if (auto window = FindWindowObject(handle)) {
        window->cellsAcross = across;
        window->cellsDown = down;
    }
}

// The time modal loops have waited, in steady-clock ticks: what ended
// waits took, and since when the wait under way runs (0: none runs). The
// outermost of nested loops counts.
struct ModalWaits {
    std::mutex lock;  // orders the start and end of waits; readers need none
    int depth = 0;
    std::atomic<std::chrono::steady_clock::rep> ended {0};
    std::atomic<std::chrono::steady_clock::rep> runningSince {0};
};

ModalWaits& Waits()
{
    static ModalWaits waits;
    return waits;
}

class ModalWait {
public:
    ModalWait()
    {
        auto& waits = Waits();
        std::lock_guard guard(waits.lock);
        if (waits.depth++ == 0) waits.runningSince = std::chrono::steady_clock::now().time_since_epoch().count();
    }
    ~ModalWait()
    {
        auto& waits = Waits();
        std::lock_guard guard(waits.lock);
        if (--waits.depth != 0) return;
        const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
        waits.ended += now - waits.runningSince.exchange(0);
    }
    ModalWait(const ModalWait&) = delete;
    ModalWait& operator=(const ModalWait&) = delete;
};

bool PostTypedText(HWND edit, std::string text)
{
    auto& typed = Typed();
    {
        std::lock_guard guard(typed.lock);
        typed.texts[Key(edit)] = std::move(text);
    }
    if (PostMessageA(edit, kTakeTypedText, 0, 0)) return true;
    std::lock_guard guard(typed.lock);  // the window is gone: so is its text
    typed.texts.erase(Key(edit));
    return false;
}

INT_PTR RunModalLoop(HWND handle)
{
    ModalWait wait;
    for (;;) {
        auto dialog = FindWindowObject(handle);
        if (!dialog) return IDCANCEL;
        if (dialog->ended) return dialog->result;
        MSG message;
        if (GetMessageA(&message) == 0) {
            PostThreadMessageA(GetCurrentThreadId(), WM_QUIT, message.wParam, 0);
            return IDCANCEL;
        }
        // Keys come to the dialog and go on to the control that has the
        // focus now, which earlier keys may have moved.
        if ((message.message == WM_KEYDOWN || message.message == WM_CHAR) && message.hwnd == handle) {
            auto focus = FindWindowObject(focusWindow);
            if (focus && TopLevelOf(focus) == dialog) message.hwnd = focus->handle;
        }
        auto target = FindWindowObject(message.hwnd);
        bool mine = target && TopLevelOf(target) == dialog;
        if (mine && HandleDialogKey(dialog, message)) continue;
        DispatchMessageA(&message);
    }
}

} // namespace ui_detail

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
    dialog->ended = true;
    dialog->result = result;
    return true;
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
    if (window->kind == WindowKind::Dialog && !window->parent) {
        if (DesktopBackend* desktop = ActiveDesktop()) desktop->Remove(handle);
        else ConsoleBackend::Instance().Remove(handle);
    }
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
    Forget(handle);
    return true;
}

BOOL IsWindow(HWND window)
{
    return FindWindowObject(window) != nullptr;
}

BOOL IsWindowVisible(HWND handle)
{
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
    // The control list changes only on the dialog's thread; look it up in
    // the table, which every thread may read.
    auto& table = Table();
    std::lock_guard guard(table.lock);
    for (const auto& [key, control] : table.windows)
        if (control->parent == dialog && control->controlId == id) return control->handle;
    return nullptr;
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
    return static_cast<UINT>(SendMessageA(GetDlgItem(dialog, id), BM_GETCHECK, 0, 0));
}

HWND SetFocus(HWND handle)
{
    auto window = FindWindowObject(handle);
    if (!window || window->thread != GetCurrentThreadId()) return nullptr;
    HWND previous = focusWindow;
    if (previous == handle) return previous;
    auto old = FindWindowObject(previous);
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

std::chrono::steady_clock::duration ModalWaitTime()
{
    auto& waits = Waits();
    // Read the running wait first: a wait that ends meanwhile has added its
    // time to `ended` by the time `ended` is read, and is counted at most
    // twice over a few instructions' span, never lost.
    const auto since = waits.runningSince.load();
    const auto ended = waits.ended.load();
    const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
    return std::chrono::steady_clock::duration(ended + (since ? now - since : 0));
}

HWND SetCapture(HWND handle)
{
    HWND previous = captureWindow;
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
    return std::exchange(window->userData, value);
}

LONG_PTR GetWindowLongPtrA(HWND handle, int index)
{
    auto window = FindWindowObject(handle);
    return window && index == GWLP_USERDATA ? window->userData : 0;
}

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
