/*
 * Puts a message or a yes/no question to the user, as a modal box or as printed text. MessageBoxA
 * picks the way: a MessageBoxDialog, its template holding one static per line of text above the
 * buttons, or a print that returns at once. In a box, a click reaches ProcessWindowMessage, which
 * ends DoModal with the button's id, and MessageBoxA narrows that to Yes, No or OK.
 */
#include "platform/ui/message_box.h"

#include "platform/base/text.h"
#include "platform/ui/console_backend.h"
#include "platform/ui/desktop.h"
#include "platform/ui/dialog.h"

#include <algorithm>

namespace {

// The low four bits of the type choose the buttons, the next four the icon: MB_YESNO |
// MB_ICONWARNING is 0x34, which splits into 4 and 0x30.
constexpr UINT kButtonsMask = 0xF;
constexpr UINT kIconMask = 0xF0;

DialogIcon IconOf(UINT type)
{
    switch (type & kIconMask) {
    case MB_ICONERROR: return DialogIcon::Error;
    case MB_ICONQUESTION: return DialogIcon::Question;
    case MB_ICONWARNING: return DialogIcon::Warning;
    case MB_ICONINFORMATION: return DialogIcon::Information;
    default: return DialogIcon::None;
    }
}

// A message box as a dialog: its lines of text and its buttons.
class MessageBoxDialog : public CDialogImpl {
public:
    // The base is built before question_, so MakeTemplate is static and makes the same test on the
    // type itself.
    MessageBoxDialog(const std::string& caption, const std::string& text, UINT type)
        : CDialogImpl(MakeTemplate(caption, text, type)), question_((type & kButtonsMask) == MB_YESNO)
    {
    }

protected:
    BOOL ProcessWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM, LRESULT& result) override
    {
        if (message == WM_INITDIALOG) {
            result = 1;
            return true;
        }
        if (message != WM_COMMAND || HIWORD(wParam) != BN_CLICKED) return false;
        int id = static_cast<int>(LOWORD(wParam));
        if (id == IDCANCEL) id = question_ ? IDNO : IDOK;  // Escape, the close box
        EndDialog(window, id);
        result = 0;
        return true;
    }

private:
    static DialogTemplate MakeTemplate(const std::string& caption, const std::string& text, UINT type)
    {
        const bool question = (type & kButtonsMask) == MB_YESNO;
        const bool noByDefault = (type & MB_DEFBUTTON2) != 0;
        DialogTemplate form {caption, true, {}};
        form.kind = DialogKind::MessageBox;
        form.icon = IconOf(type);
        int y = 0;
        std::size_t start = 0;
        for (;;) {
            std::size_t end = text.find('\n', start);
            // On the last line end is npos, and substr stops at the end of the text. An empty text
            // still gives one empty line.
            form.controls.push_back({0, ControlKind::Static, text.substr(start, end - start), {8, y, 0, 8}});
            y += 8;
            if (end == std::string::npos) break;
            start = end + 1;
        }
        // Leaves a blank row: two lines of text stand at y 0 and 8, the buttons at 24.
        y += 8;
        if (question) {
            form.controls.push_back({IDYES, noByDefault ? ControlKind::PushButton : ControlKind::DefPushButton, "Yes",
                                     {8, y, 40, 14}});
            form.controls.push_back({IDNO, noByDefault ? ControlKind::DefPushButton : ControlKind::PushButton, "No",
                                     {56, y, 40, 14}});
        } else {
            form.controls.push_back({IDOK, ControlKind::DefPushButton, "OK", {8, y, 40, 14}});
        }
        return form;
    }

    bool question_;
};

} // namespace

int MessageBoxA(HWND owner, const char* text, const char* caption, UINT type)
{
    auto& console = ui_detail::ConsoleBackend::Instance();
    const std::string body = text ? text : "";
    const std::string title = caption ? caption : "";
    const bool question = (type & kButtonsMask) == MB_YESNO;
    // The desktop shows every message as a box of its own.
    if (DesktopWindowsShown() || (console.CanShowModal() && (question || console.ShowingModal()))) {
        MessageBoxDialog box(title, body, type);
        auto answer = static_cast<int>(box.DoModal(owner));
        // Anything but IDYES counts as No.
        if (question) return answer == IDYES ? IDYES : IDNO;
        return IDOK;
    }
    if (question) {
        console.PrintMessage(title, body + " No (there is no terminal to answer)");
        return IDNO;
    }
    console.PrintMessage(title, body);
    return IDOK;
}
