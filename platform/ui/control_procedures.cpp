/*
 * Carries out messages for the layer's windows on the calling thread. CallWindowProcedure offers a
 * message to the object that took the window over, then OwnProcedure chooses a procedure by the
 * window's kind, and messages a control has no case for go to DefWindowProcedure. All state lives
 * in the shared Window record: procedures change it, call Redraw, and tell the parent of user
 * actions through WM_COMMAND. Changes made by the program, such as setting a text, a check or a
 * selection, send no such notice.
 */
#include "platform/ui/control_procedures.h"

#include "platform/base/text.h"
#include "platform/ui/message_loop.h"
#include "platform/ui/window.h"
#include "platform/ui/window_redraw.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

namespace ui_detail {

// A nonzero return means that the object handled the message and `result` is the answer. On zero
// the caller goes on to the window's own procedure.
struct SubclassAccess {
    static BOOL Process(CWindowImpl& window, HWND handle, UINT message, WPARAM wParam, LPARAM lParam,
                        LRESULT& result)
    {
        return window.ProcessWindowMessage(handle, message, wParam, lParam, result);
    }
};

namespace {

// The notice is sent, not posted, so the parent's handler runs before this returns. Callers must
// bring the control's state up to date first, since the handler may read it.
void NotifyParent(const Window& control, unsigned code)
{
    SendMessageA(control.parent, WM_COMMAND, MAKEWPARAM(control.controlId, code),
                 reinterpret_cast<LPARAM>(control.handle));
}

// A press that ends where it began, or the keyboard's equivalent.
void Click(const std::shared_ptr<Window>& button)
{
    if (button->kind == WindowKind::CheckBox) {
        // Flipped before the notice, so that a parent asking BM_GETCHECK in its handler gets the
        // new state.
        button->checked = !button->checked;
        Redraw(button);
    }
    NotifyParent(*button, BN_CLICKED);
}

// A release that counts as a click: the button went down on the control,
// which took the capture, and comes up on it.
bool ReleasedInside(const std::shared_ptr<Window>& window, LPARAM point)
{
    // The capture is read before it is released, and released even when the button comes up
    // elsewhere, which cancels the click. The point is relative to the control: 10 cells across
    // accept x from 0 to 9.
    bool held = GetCapture() == window->handle;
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
        // wParam is the buffer's size in bytes with the closing NUL. For the text "hello" and size
        // 4, "hel" and a NUL are written and 3 is returned.
        std::size_t length = std::min<std::size_t>(window->text.size(), wParam - 1);
        std::memcpy(buffer, window->text.data(), length);
        buffer[length] = '\0';
        return static_cast<LRESULT>(length);
    }
    case WM_SHOWWINDOW: {
        // The exchange yields the former visibility, which is the result, and a redraw follows
        // only when it changed.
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
        // Both limits travel as 16-bit words, so each lies within 0 to 65535.
        LRESULT old = MAKELPARAM(bar->low, bar->high);
        bar->low = static_cast<int>(LOWORD(lParam));
        bar->high = static_cast<int>(HIWORD(lParam));
        // A new range pulls the position in: 80 becomes 50 under 0 to 50. std::clamp needs an
        // upper bound not below the lower one, hence the max: a range from 10 to 5 pins the
        // position at 10.
        bar->position = std::clamp(bar->position, bar->low, std::max(bar->low, bar->high));
        Redraw(bar);
        return old;
    }
    case PBM_SETPOS: {
        LRESULT old = bar->position;
        // The casts bring back the sign of a negative position sent as WPARAM, so that it is
        // clamped to the low end and not taken for a huge number.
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
        // wParam chooses which limit is returned, nonzero for the low one. The structure is
        // optional, and both limits are written when it is given.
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
        // With the capture the release comes here even when the mouse has left the button.
        // ReleasedInside relies on this to tell a click from a press dragged away.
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
    // A byte offset into the text, which must stay on the start of a character. Insertions and
    // deletions below move it along with the text.
    std::size_t& caret = edit->caret;
    // Compared at the end, so that EN_CHANGE goes out for changed text and not for mere caret
    // moves. Cases that return early skip both this check and the final redraw.
    const std::string before = text;
    switch (message) {
    case WM_GETDLGCODE:
        return DLGC_WANTCHARS;
    case WM_SETTEXT: {
        LRESULT done = DefWindowProcedure(edit, message, wParam, lParam);
        // The old offset may lie beyond the new text, so the caret goes to its end.
        caret = text.size();
        Redraw(edit);
        return done;
    }
    case EM_SETSEL: {
        auto to = static_cast<std::intptr_t>(lParam);
        // There is no selection, only a caret, placed at the requested end; a negative end means
        // the end of the text. The loop then steps back over UTF-8 continuation bytes: in "é", two
        // bytes long, a request for 1 becomes 0.
        caret = to < 0 ? text.size() : std::min<std::size_t>(static_cast<std::size_t>(to), text.size());
        while (caret > 0 && caret < text.size() && (static_cast<unsigned char>(text[caret]) & 0xC0) == 0x80)
            --caret;
        Redraw(edit);
        return 0;
    }
    case EM_GETSEL:
        return MAKELPARAM(static_cast<unsigned>(caret), static_cast<unsigned>(caret));
    case EM_LIMITTEXT:
        // Counted in bytes, where 0 means no limit.
        edit->limit = wParam;
        return 0;
    case kTakeTypedText: {
        auto typed = TakeTypedText(edit->handle);
        if (!typed) return 0;
        // Replaces the whole text, then leaves through the common end, so the parent hears
        // EN_CHANGE as it does for typing.
        text = std::move(*typed);
        caret = text.size();
        break;
    }
    case WM_CHAR: {
        auto c = static_cast<char32_t>(wParam);
        if (c >= 32 && c != 127) {
            std::string piece = Utf8Encode(c);
            // A character goes in whole or not at all: with limit 5 and 4 bytes held, a two-byte
            // character is refused.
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
            // Spaces before the caret go first, then the word back to a space or slash, which
            // stays. With the caret at the end, "/usr/lib  " becomes "/usr/".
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
        // Turns a column of characters into a byte offset: in "éa", column 1 gives caret 2. A
        // negative column was raised to 0 above.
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
    // The path for keys and clicks. The index is clamped, so Down on the last entry changes
    // nothing and sends no notice, while with no selection (-1) Down gives 0 and Up, through -2,
    // gives 0 as well.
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
        // `count` was taken before the entry was added, so it is the index of the new entry.
        return count;
    case LB_RESETCONTENT:
        list->items.clear();
        list->selection = -1;
        Redraw(list);
        return 0;
    case LB_SETCURSEL: {
        // The signed cast lets -1 clear the selection, which is answered with LB_ERR. An index
        // past the end gives LB_ERR too, but leaves the selection as it was.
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
        // One row holds one entry, so the row clicked is the index. A click below the last entry
        // only takes the focus.
        if (GET_Y_LPARAM(lParam) >= 0 && GET_Y_LPARAM(lParam) < count) choose(GET_Y_LPARAM(lParam));
        return 0;
    default:
        return DefWindowProcedure(list, message, wParam, lParam);
    }
}

LRESULT DefDialogProcedure(const std::shared_ptr<Window>& dialog, UINT message, WPARAM wParam,
                           LPARAM lParam)
{
    // Closing is passed on as a press of the cancel button, so a dialog needs one handler for
    // both. Nothing is destroyed here: that is left to whoever handles the command.
    if (message == WM_CLOSE) {
        HWND cancel = GetDlgItem(dialog->handle, IDCANCEL);
        return SendMessageA(dialog->handle, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                            reinterpret_cast<LPARAM>(cancel));
    }
    return DefWindowProcedure(dialog, message, wParam, lParam);
}

} // namespace

// The window's own procedure, without the object that took it over.
LRESULT OwnProcedure(const std::shared_ptr<Window>& window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (window->kind) {
    case WindowKind::Dialog: {
        LRESULT result = 0;
        // The dialog's object answers first, and `result` counts only when it reports the message
        // handled. Otherwise the default follows, where WM_CLOSE comes back to the dialog as a
        // WM_COMMAND.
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

} // namespace ui_detail
