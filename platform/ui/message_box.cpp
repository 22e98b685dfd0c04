#include "platform/ui/message_box.h"

#include "platform/com/text.h"
#include "platform/ui/console_backend.h"
#include "platform/ui/dialog.h"

#include <algorithm>

namespace {

constexpr UINT kButtonsMask = 0xF;

// A message box on the terminal: its lines of text and its buttons.
class MessageBoxDialog : public CDialogImpl {
public:
    MessageBoxDialog(const std::string& caption, const std::string& text, bool question, bool secondIsDefault)
        : CDialogImpl(MakeTemplate(caption, text, question, secondIsDefault)), question_(question)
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
    static DialogTemplate MakeTemplate(const std::string& caption, const std::string& text, bool question,
                                       bool secondIsDefault)
    {
        DialogTemplate form {caption, true, {}};
        int y = 0;
        std::size_t start = 0;
        for (;;) {
            std::size_t end = text.find('\n', start);
            form.controls.push_back({0, ControlKind::Static, text.substr(start, end - start), {8, y, 0, 8}});
            y += 8;
            if (end == std::string::npos) break;
            start = end + 1;
        }
        y += 8;
        if (question) {
            const auto yes = secondIsDefault ? ControlKind::PushButton : ControlKind::DefPushButton;
            const auto no = secondIsDefault ? ControlKind::DefPushButton : ControlKind::PushButton;
            form.controls.push_back({IDYES, yes, "Yes", {8, y, 40, 14}});
            form.controls.push_back({IDNO, no, "No", {56, y, 40, 14}});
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
    if (console.CanShowModal() && (question || console.ShowingModal())) {
        MessageBoxDialog box(title, body, question, (type & MB_DEFBUTTON2) != 0);
        auto answer = static_cast<int>(box.DoModal(owner));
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
