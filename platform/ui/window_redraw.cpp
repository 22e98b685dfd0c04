#include "platform/ui/window_redraw.h"

#include "platform/ui/console_backend.h"
#include "platform/ui/desktop_backend.h"

#include <utility>
#include <vector>

namespace ui_detail {
namespace {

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

} // namespace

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

} // namespace ui_detail
