#include "platform/ui/window_object.h"

#include "platform/ui/desktop_backend.h"
#include "platform/ui/message_loop.h"
#include "platform/ui/thread.h"
#include "platform/ui/window.h"

#include <mutex>
#include <unordered_map>
#include <utility>

namespace ui_detail {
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

} // namespace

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

void ForgetWindowObject(HWND handle)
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

HWND FindDialogControl(HWND dialog, int id)
{
    // The control list changes only on the dialog's thread; look it up in
    // the table, which every thread may read.
    auto& table = Table();
    std::lock_guard guard(table.lock);
    for (const auto& [key, control] : table.windows)
        if (control->parent == dialog && control->controlId == id) return control->handle;
    return nullptr;
}

std::shared_ptr<Window> TopLevelOf(const std::shared_ptr<Window>& window)
{
    auto current = window;
    while (current && current->parent) current = FindWindowObject(current->parent);
    return current;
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

void NoteDrawnSize(HWND handle, int across, int down)
{
    if (auto window = FindWindowObject(handle)) {
        window->cellsAcross = across;
        window->cellsDown = down;
    }
}

} // namespace ui_detail
