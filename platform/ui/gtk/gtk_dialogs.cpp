#include "platform/ui/gtk/gtk_dialogs.h"

#include "platform/ui/desktop_backend.h"
#include "platform/ui/file_dialog.h"
#include "platform/ui/gtk/gtk_controls.h"
#include "platform/ui/message_loop.h"

#include <string>
#include <vector>

namespace gtk_desktop {

using ui_detail::FormControl;
using ui_detail::FormControlKind;
using ui_detail::FormView;

namespace {

constexpr int kBorder = 12;
constexpr int kModelessWidth = 460;  // pixels: a progress window's step texts fit
constexpr double kPixelsPerUnit = 1.75;  // dialog units across

std::vector<const FormControl*> Select(const FormView& form, bool (*take)(const FormControl&))
{
    std::vector<const FormControl*> taken;
    for (const auto& control : form.controls)
        if (take(control)) taken.push_back(&control);
    return taken;
}

bool IsButton(const FormControl& control) { return control.kind == FormControlKind::PushButton; }

const FormControl* FindControl(const FormView& form, int id)
{
    for (const auto& control : form.controls)
        if (!control.inPanel && control.id == id) return &control;
    return nullptr;
}

void PlaceWindow(GtkWindow* window, const FormView& form, GtkWindow* parent)
{
    gtk_window_set_title(window, form.title.c_str());
    if (form.modal) {
        gtk_window_set_modal(window, TRUE);
        gtk_window_set_transient_for(window, parent);
    }
    gtk_window_set_position(window, parent && form.modal ? GTK_WIN_POS_CENTER_ON_PARENT : GTK_WIN_POS_CENTER);
}

// A button's text with its first letter as its mnemonic, as the console
// presses a button by its first letter.
std::string Mnemonic(const std::string& text)
{
    std::string label = "_";
    for (char c : text) label += c == '_' ? std::string("__") : std::string(1, c);
    return label;
}

// The push buttons of a dialog as the GTK dialog's buttons: a button's
// response is its place in the list; the close box and Escape give
// GTK_RESPONSE_DELETE_EVENT.
class Buttons {
public:
    Buttons(GtkDialog* dialog, HWND owner, const FormView& form) : owner_(owner)
    {
        for (const auto* button : Select(form, IsButton)) {
            const int response = static_cast<int>(handles_.size());
            gtk_dialog_add_button(dialog, Mnemonic(button->text).c_str(), response);
            if (button->isDefault) gtk_dialog_set_default_response(dialog, response);
            handles_.push_back(button->handle);
        }
        g_signal_connect(dialog, "response", G_CALLBACK(OnResponse), this);
    }

private:
    static void OnResponse(GtkDialog*, int response, gpointer data)
    {
        auto* self = static_cast<Buttons*>(data);
        if (response >= 0 && static_cast<std::size_t>(response) < self->handles_.size())
            PostClick(self->handles_[static_cast<std::size_t>(response)]);
        else if (response == GTK_RESPONSE_DELETE_EVENT)
            PostClose(self->owner_);
    }

    HWND owner_;
    std::vector<HWND> handles_;
};

// A dialog of the system's own (the About box, the progress window): its
// template laid out in rows, its buttons in the dialog's button row.
class FormDialog final : public ShownDialog {
public:
    FormDialog(HWND dialog, const FormView& form, GtkWindow* parent)
        : ShownDialog(gtk_dialog_new()), buttons_(GTK_DIALOG(window_), dialog, form)
    {
        PlaceWindow(Window(), form, parent);
        gtk_window_set_resizable(Window(), FALSE);
        // As wide as the template says, a progress window wide enough for
        // its step texts.
        const int width = form.width > 0 ? static_cast<int>(form.width * kPixelsPerUnit) : form.modal ? -1 : kModelessWidth;
        gtk_window_set_default_size(Window(), width, -1);
        GtkWidget* content = gtk_dialog_get_content_area(GTK_DIALOG(window_));
        gtk_container_set_border_width(GTK_CONTAINER(content), kBorder);
        gtk_box_set_spacing(GTK_BOX(content), kBorder);
        GtkWidget* rows = controls_.Build(Select(form, [](const FormControl& c) { return !IsButton(c); }));
        gtk_box_pack_start(GTK_BOX(content), rows, TRUE, TRUE, 0);
        gtk_widget_show_all(content);
    }

    void Update(const FormView& form) override
    {
        gtk_window_set_title(Window(), form.title.c_str());
        controls_.Update(form);
    }

private:
    Buttons buttons_;
    ControlWidgets controls_;
};

GtkMessageType MessageTypeOf(DialogIcon icon)
{
    switch (icon) {
    case DialogIcon::Error: return GTK_MESSAGE_ERROR;
    case DialogIcon::Warning: return GTK_MESSAGE_WARNING;
    case DialogIcon::Question: return GTK_MESSAGE_QUESTION;
    case DialogIcon::Information: return GTK_MESSAGE_INFO;
    case DialogIcon::None: break;
    }
    return GTK_MESSAGE_OTHER;
}

// The message's first line, and the lines after it.
std::pair<std::string, std::string> MessageText(const FormView& form)
{
    std::string first, rest;
    bool firstSeen = false;
    for (const auto& control : form.controls) {
        if (control.kind != FormControlKind::Static) continue;
        if (!firstSeen) first = control.text;
        else rest += (rest.empty() ? "" : "\n") + control.text;
        firstSeen = true;
    }
    return {first, rest};
}

GtkWidget* NewMessageDialog(const FormView& form, GtkWindow* parent)
{
    const auto [first, rest] = MessageText(form);
    GtkWidget* box = gtk_message_dialog_new(parent, GTK_DIALOG_DESTROY_WITH_PARENT, MessageTypeOf(form.icon),
                                            GTK_BUTTONS_NONE, "%s", first.c_str());
    if (!rest.empty()) gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(box), "%s", rest.c_str());
    return box;
}

// A message box: the desktop's message dialog, the caption as its title,
// the first line of the text as its message and the others below it.
class MessageDialog final : public ShownDialog {
public:
    MessageDialog(HWND dialog, const FormView& form, GtkWindow* parent)
        : ShownDialog(NewMessageDialog(form, parent)), buttons_(GTK_DIALOG(window_), dialog, form)
    {
        PlaceWindow(Window(), form, parent);
    }

    void Update(const FormView&) override {}

private:
    Buttons buttons_;
};

// The save file dialog: the desktop's file chooser, its types as the
// chooser's filters, the name and folder it proposes, the caller's panel
// below the file list.
class FileChooser final : public ShownDialog {
public:
    FileChooser(HWND dialog, const FormView& form, GtkWindow* parent)
        : ShownDialog(gtk_file_chooser_dialog_new(form.title.c_str(), nullptr, GTK_FILE_CHOOSER_ACTION_SAVE,
                                                  nullptr, nullptr)),
          dialog_(dialog)
    {
        PlaceWindow(Window(), form, parent);
        AddButtons(form);
        AddFilters(form);
        GtkFileChooser* chooser = GTK_FILE_CHOOSER(window_);
        // The dialog's own code asks about an existing file, of the path
        // that is written (the stamps and the extension added).
        gtk_file_chooser_set_do_overwrite_confirmation(chooser, FALSE);
        if (const auto* folder = FindControl(form, stc5)) gtk_file_chooser_set_current_folder(chooser, folder->text.c_str());
        if (const auto* name = FindControl(form, edt1)) {
            name_ = name->handle;
            gtk_file_chooser_set_current_name(chooser, name->text.c_str());
        }
        const auto panel = Select(form, [](const FormControl& c) { return c.inPanel; });
        if (!panel.empty()) {
            GtkWidget* extra = panel_.Build(panel);
            gtk_widget_show_all(extra);
            gtk_file_chooser_set_extra_widget(chooser, extra);
        }
        Update(form);
        g_signal_connect(window_, "notify::filter", G_CALLBACK(OnFilterChanged), this);
        g_signal_connect(window_, "response", G_CALLBACK(OnResponse), this);
    }

    void Update(const FormView& form) override
    {
        panel_.Update(form);
        const auto* types = FindControl(form, lst1);
        if (!types || types->selection < 0 || static_cast<std::size_t>(types->selection) >= filters_.size()) return;
        GtkFileFilter* chosen = filters_[static_cast<std::size_t>(types->selection)].get();
        if (gtk_file_chooser_get_filter(GTK_FILE_CHOOSER(window_)) == chosen) return;
        updating_ = true;
        gtk_file_chooser_set_filter(GTK_FILE_CHOOSER(window_), chosen);
        updating_ = false;
    }

private:
    void AddButtons(const FormView& form)
    {
        const auto* cancel = FindControl(form, IDCANCEL);
        const auto* save = FindControl(form, IDOK);
        gtk_dialog_add_button(GTK_DIALOG(window_), Mnemonic(cancel ? cancel->text : "Cancel").c_str(),
                              GTK_RESPONSE_CANCEL);
        gtk_dialog_add_button(GTK_DIALOG(window_), Mnemonic(save ? save->text : "Save").c_str(), GTK_RESPONSE_ACCEPT);
        gtk_dialog_set_default_response(GTK_DIALOG(window_), GTK_RESPONSE_ACCEPT);
        cancel_ = cancel ? cancel->handle : nullptr;
        save_ = save ? save->handle : nullptr;
    }

    void AddFilters(const FormView& form)
    {
        const auto* types = FindControl(form, lst1);
        if (!types) return;
        list_ = types->handle;
        for (std::size_t i = 0; i < types->items.size() && i < form.patterns.size(); ++i) {
            // The chooser keeps a reference of its own.
            ObjectPtr<GtkFileFilter> filter(GTK_FILE_FILTER(g_object_ref_sink(gtk_file_filter_new())));
            gtk_file_filter_set_name(filter.get(), types->items[i].c_str());
            gchar** patterns = g_strsplit(form.patterns[i].c_str(), ";", -1);
            for (gchar** pattern = patterns; *pattern; ++pattern) gtk_file_filter_add_pattern(filter.get(), *pattern);
            g_strfreev(patterns);
            gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(window_), filter.get());
            filters_.push_back(std::move(filter));
        }
    }

    int FilterIndex() const
    {
        GtkFileFilter* current = gtk_file_chooser_get_filter(GTK_FILE_CHOOSER(window_));
        for (std::size_t i = 0; i < filters_.size(); ++i)
            if (filters_[i].get() == current) return static_cast<int>(i);
        return -1;
    }

    // The type chosen: a click on its row of the dialog's list.
    void PostType()
    {
        const int index = FilterIndex();
        if (index >= 0) PostMessageA(list_, WM_LBUTTONDOWN, 0, MAKELPARAM(0, static_cast<unsigned>(index)));
    }

    static void OnFilterChanged(GObject*, GParamSpec*, gpointer data)
    {
        auto* self = static_cast<FileChooser*>(data);
        if (!self->updating_) self->PostType();
    }

    static void OnResponse(GtkDialog*, int response, gpointer data)
    {
        auto* self = static_cast<FileChooser*>(data);
        switch (response) {
        case GTK_RESPONSE_ACCEPT: {
            // The chosen file's full path, as if typed into the name field,
            // then Save: the dialog checks it and decides whether it ends.
            GText path(gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(self->window_)));
            if (!path) return;
            ui_detail::PostTypedText(self->name_, path.get());
            self->PostType();
            PostClick(self->save_);
            return;
        }
        case GTK_RESPONSE_CANCEL:
            PostClick(self->cancel_);
            return;
        case GTK_RESPONSE_DELETE_EVENT:
            PostClose(self->dialog_);
            return;
        }
    }

    HWND dialog_;
    HWND name_ = nullptr, list_ = nullptr, save_ = nullptr, cancel_ = nullptr;
    std::vector<ObjectPtr<GtkFileFilter>> filters_;
    ControlWidgets panel_;
    bool updating_ = false;
};

} // namespace

namespace {

// The close box (and Escape) has asked the dialog to close, as its
// response: whether it does is the dialog's own decision.
gboolean KeepOnDelete(GtkWidget*, GdkEvent*, gpointer) { return TRUE; }

} // namespace

ShownDialog::ShownDialog(GtkWidget* window) : window_(window)
{
    // The window is the desktop's until it is destroyed here, whatever the
    // user does with its close box.
    g_object_ref_sink(window_);
    g_signal_connect(window_, "delete-event", G_CALLBACK(KeepOnDelete), nullptr);
}

ShownDialog::~ShownDialog()
{
    gtk_widget_destroy(window_);
    g_object_unref(window_);
}

std::unique_ptr<ShownDialog> MakeShownDialog(HWND dialog, const FormView& form, GtkWindow* parent)
{
    switch (form.kind) {
    case DialogKind::MessageBox: return std::make_unique<MessageDialog>(dialog, form, parent);
    case DialogKind::FileDialog: return std::make_unique<FileChooser>(dialog, form, parent);
    case DialogKind::Dialog: break;
    }
    return std::make_unique<FormDialog>(dialog, form, parent);
}

} // namespace gtk_desktop
