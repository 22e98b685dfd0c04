#include "platform/ui/gtk/gtk_controls.h"

#include "platform/ui/desktop_backend.h"
#include "platform/ui/message_loop.h"

#include <algorithm>
#include <cstdio>

namespace gtk_desktop {

using ui_detail::FormControl;
using ui_detail::FormControlKind;

// Dialog units as pixels, for the gaps between controls: a unit is a
// quarter of an average character across, an eighth of a line down.
constexpr double kPixelsAcross = 1.75;
constexpr double kPixelsDown = 1.75;
constexpr int kSpacing = 12;  // pixels: the least gap between controls side by side
constexpr int kRowSpacing = 4;  // and between rows
constexpr int kLargestGap = 24;  // the template's wide empty bands, kept modest
constexpr int kWidestLabel = 60;  // characters

struct ControlWidgets::Control {
    ControlWidgets* owner = nullptr;
    HWND handle = nullptr;
    FormControlKind kind = FormControlKind::Static;
    GtkWidget* widget = nullptr;
    bool updating = false;                 // the program's change, not the user's
    std::deque<std::string> typed;         // edit fields: texts posted, not yet seen back
    std::vector<std::string> items;        // list boxes: the entries shown
    std::string colorCss;                  // links: the colour shown
    ObjectPtr<GtkCssProvider> css;
};

namespace {

using Control = ControlWidgets::Control;

bool HasPlace(const FormControl& control)
{
    const auto& r = control.rect;
    return r.x || r.y || r.cx || r.cy;
}

// Rows of controls, each ordered by x.
std::vector<std::vector<const FormControl*>> Rows(const std::vector<const FormControl*>& controls)
{
    std::vector<const FormControl*> placed;
    std::vector<std::vector<const FormControl*>> rows;
    for (const auto* control : controls) {
        if (HasPlace(*control)) placed.push_back(control);
        else rows.push_back({control});
    }
    std::stable_sort(placed.begin(), placed.end(), [](auto* a, auto* b) { return a->rect.y < b->rect.y; });
    std::vector<std::vector<const FormControl*>> placedRows;
    for (const auto* control : placed) {
        if (placedRows.empty() || control->rect.y - placedRows.back().front()->rect.y > 4) placedRows.emplace_back();
        placedRows.back().push_back(control);
    }
    for (auto& row : placedRows)
        std::stable_sort(row.begin(), row.end(), [](auto* a, auto* b) { return a->rect.x < b->rect.x; });
    rows.insert(rows.begin(), placedRows.begin(), placedRows.end());
    return rows;
}

int Pixels(int units, double perUnit, int least = kSpacing)
{
    return std::clamp(static_cast<int>(units * perUnit), least, kLargestGap);
}

gboolean OnLinkActivated(GtkLinkButton*, gpointer data)
{
    // A click on the link's text, as the console's mouse makes one: the
    // link's own procedure decides what it opens.
    auto* control = static_cast<Control*>(data);
    PostMessageA(control->handle, WM_LBUTTONDOWN, 0, 0);
    PostMessageA(control->handle, WM_LBUTTONUP, 0, 0);
    return TRUE;  // GTK opens nothing itself
}

void OnToggled(GtkToggleButton*, gpointer data)
{
    auto* control = static_cast<Control*>(data);
    if (!control->updating) PostClick(control->handle);
}

void OnEdited(GtkEditable* editable, gpointer data)
{
    auto* control = static_cast<Control*>(data);
    if (control->updating) return;
    std::string text = gtk_entry_get_text(GTK_ENTRY(editable));
    control->typed.push_back(text);
    ui_detail::PostTypedText(control->handle, std::move(text));
}

void OnChosen(GtkComboBox* combo, gpointer data)
{
    auto* control = static_cast<Control*>(data);
    const int index = gtk_combo_box_get_active(combo);
    // A click on the entry's row of the list.
    if (!control->updating && index >= 0)
        PostMessageA(control->handle, WM_LBUTTONDOWN, 0, MAKELPARAM(0, static_cast<unsigned>(index)));
}

// Link buttons without the sides of a button's padding; shared by all.
GtkCssProvider* FlatLinks()
{
    static GtkCssProvider* flat = [] {
        GtkCssProvider* provider = gtk_css_provider_new();
        gtk_css_provider_load_from_data(provider, "button { padding-left: 0; padding-right: 0; }", -1, nullptr);
        return provider;
    }();
    return flat;
}

void SetLinkColor(Control& control, COLORREF color)
{
    const std::string css = "label { color: " + CssColor(color) + "; }";
    if (css == control.colorCss) return;
    control.colorCss = css;
    if (!control.css) {
        control.css.reset(gtk_css_provider_new());
        GtkWidget* label = gtk_bin_get_child(GTK_BIN(control.widget));
        gtk_style_context_add_provider(gtk_widget_get_style_context(label), GTK_STYLE_PROVIDER(control.css.get()),
                                       GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    }
    gtk_css_provider_load_from_data(control.css.get(), css.c_str(), -1, nullptr);
}

} // namespace

void PostClick(HWND button) { PostMessageA(button, BM_CLICK, 0, 0); }

void PostClose(HWND dialog) { PostMessageA(dialog, WM_CLOSE, 0, 0); }

std::string CssColor(COLORREF color)
{
    char text[8];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", GetRValue(color), GetGValue(color), GetBValue(color));
    return text;
}

ControlWidgets::ControlWidgets() = default;
ControlWidgets::~ControlWidgets() = default;

GtkWidget* ControlWidgets::MakeWidget(Control& control, const FormControl& view)
{
    switch (view.kind) {
    case FormControlKind::Static: {
        GtkWidget* label = gtk_label_new(view.text.c_str());
        gtk_label_set_xalign(GTK_LABEL(label), 0);
        gtk_label_set_ellipsize(GTK_LABEL(label), PANGO_ELLIPSIZE_END);
        // As wide as its first text, which later texts do not widen: they
        // are cut with an ellipsis when the window is too narrow for them.
        const int chars = std::min(static_cast<int>(g_utf8_strlen(view.text.c_str(), -1)), kWidestLabel);
        gtk_label_set_width_chars(GTK_LABEL(label), chars);
        gtk_label_set_max_width_chars(GTK_LABEL(label), chars);
        return label;
    }
    case FormControlKind::Link: {
        // The link opens nothing by itself; its text is also its tip.
        GtkWidget* link = gtk_link_button_new_with_label(view.text.c_str(), view.text.c_str());
        gtk_widget_set_tooltip_text(link, view.text.c_str());
        // Its text lines up with the labels above and below it.
        gtk_style_context_add_provider(gtk_widget_get_style_context(link), GTK_STYLE_PROVIDER(FlatLinks()),
                                       GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
        gtk_widget_set_valign(link, GTK_ALIGN_CENTER);
        g_signal_connect(link, "activate-link", G_CALLBACK(OnLinkActivated), &control);
        return link;
    }
    case FormControlKind::CheckBox: {
        GtkWidget* box = gtk_check_button_new_with_label(view.text.c_str());
        g_signal_connect(box, "toggled", G_CALLBACK(OnToggled), &control);
        return box;
    }
    case FormControlKind::Edit: {
        GtkWidget* entry = gtk_entry_new();
        gtk_entry_set_text(GTK_ENTRY(entry), view.text.c_str());
        gtk_widget_set_hexpand(entry, TRUE);
        g_signal_connect(entry, "changed", G_CALLBACK(OnEdited), &control);
        return entry;
    }
    case FormControlKind::ListBox: {
        GtkWidget* combo = gtk_combo_box_text_new();
        g_signal_connect(combo, "changed", G_CALLBACK(OnChosen), &control);
        return combo;
    }
    case FormControlKind::Line:
        return gtk_separator_new(GTK_ORIENTATION_HORIZONTAL);
    case FormControlKind::ProgressBar: {
        GtkWidget* bar = gtk_progress_bar_new();
        gtk_widget_set_hexpand(bar, TRUE);
        return bar;
    }
    case FormControlKind::PushButton:
        break;
    }
    return nullptr;
}

GtkWidget* ControlWidgets::Build(const std::vector<const FormControl*>& controls)
{
    std::vector<const FormControl*> shown;
    for (const auto* control : controls)
        if (control->kind != FormControlKind::PushButton) shown.push_back(control);
    int left = 0;
    if (!shown.empty()) {
        // The template's left margin is the dialog's own: the rows start at
        // the box's edge.
        left = shown.front()->rect.x;
        for (const auto* control : shown) left = std::min(left, control->rect.x);
    }
    GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    int below = -1;  // where the row above ends, in dialog units
    for (const auto& row : Rows(shown)) {
        GtkWidget* line = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
        int right = left;  // where the control before ends
        for (const auto* view : row) {
            auto control = std::make_unique<Control>();
            control->owner = this;
            control->handle = view->handle;
            control->kind = view->kind;
            control->widget = MakeWidget(*control, *view);
            if (!control->widget) continue;
            const int gap = view->rect.x - right;
            if (view != row.front() || gap > 0)
                gtk_widget_set_margin_start(control->widget, view == row.front() ? Pixels(gap, kPixelsAcross) / 2
                                                                                  : Pixels(gap, kPixelsAcross));
            const bool wide = view->kind == FormControlKind::Line || view->kind == FormControlKind::ProgressBar ||
                              (view->kind == FormControlKind::Static && row.size() == 1);
            gtk_box_pack_start(GTK_BOX(line), control->widget, wide, wide, 0);
            right = view->rect.x + view->rect.cx;
            UpdateControl(*control, *view);
            controls_.push_back(std::move(control));
        }
        const auto& first = *row.front();
        if (below >= 0) gtk_widget_set_margin_top(line, Pixels(first.rect.y - below, kPixelsDown, kRowSpacing));
        below = first.rect.y + first.rect.cy;
        gtk_box_pack_start(GTK_BOX(column), line, FALSE, FALSE, 0);
    }
    return column;
}

void ControlWidgets::UpdateControl(Control& control, const FormControl& view)
{
    control.updating = true;
    switch (view.kind) {
    case FormControlKind::Static:
        if (gtk_label_get_text(GTK_LABEL(control.widget)) != view.text)
            gtk_label_set_text(GTK_LABEL(control.widget), view.text.c_str());
        break;
    case FormControlKind::Link:
        gtk_button_set_label(GTK_BUTTON(control.widget), view.text.c_str());
        gtk_link_button_set_visited(GTK_LINK_BUTTON(control.widget), view.visited);
        SetLinkColor(control, view.color);
        break;
    case FormControlKind::CheckBox:
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(control.widget), view.checked);
        break;
    case FormControlKind::Edit: {
        // The user's own typing comes back from the window in order; only
        // a text the program gave the field replaces what is shown.
        auto seen = std::find(control.typed.begin(), control.typed.end(), view.text);
        if (seen != control.typed.end()) control.typed.erase(control.typed.begin(), seen + 1);
        else if (gtk_entry_get_text(GTK_ENTRY(control.widget)) != view.text) {
            control.typed.clear();
            gtk_entry_set_text(GTK_ENTRY(control.widget), view.text.c_str());
        }
        break;
    }
    case FormControlKind::ListBox:
        if (control.items != view.items) {
            gtk_combo_box_text_remove_all(GTK_COMBO_BOX_TEXT(control.widget));
            for (const auto& item : view.items)
                gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(control.widget), item.c_str());
            control.items = view.items;
        }
        gtk_combo_box_set_active(GTK_COMBO_BOX(control.widget), view.selection);
        break;
    case FormControlKind::ProgressBar: {
        const int span = view.high - view.low;
        const double done = span > 0 ? static_cast<double>(view.position - view.low) / span : 0.0;
        gtk_progress_bar_set_fraction(GTK_PROGRESS_BAR(control.widget), std::clamp(done, 0.0, 1.0));
        break;
    }
    case FormControlKind::Line:
    case FormControlKind::PushButton:
        break;
    }
    control.updating = false;
}

void ControlWidgets::Update(const ui_detail::FormView& form)
{
    for (const auto& view : form.controls)
        for (const auto& control : controls_)
            if (control->handle == view.handle) UpdateControl(*control, view);
}

} // namespace gtk_desktop
