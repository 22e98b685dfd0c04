// The controls of one dialog as GTK widgets: built from the dialog's first
// view, laid out in rows by their places in the template, brought up to
// date with each later view, and what the user does with them posted to
// their windows (desktop_backend.h). GTK thread only.
#pragma once

#include "platform/ui/form_view.h"
#include "platform/ui/gtk/gtk.h"

#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace gtk_desktop {

class ControlWidgets {
public:
    ControlWidgets();
    ControlWidgets(const ControlWidgets&) = delete;
    ControlWidgets& operator=(const ControlWidgets&) = delete;
    ~ControlWidgets();

    // A box holding widgets for `controls` (push buttons excepted: dialogs
    // put those in their own button row), in rows: controls whose tops lie
    // within half a line of each other share a row, ordered by x; one
    // without a place in the template has a row of its own, in order.
    GtkWidget* Build(const std::vector<const ui_detail::FormControl*>& controls);

    // Brings the widgets to what `form` shows; its other controls are
    // left alone.
    void Update(const ui_detail::FormView& form);

    struct Control;

private:
    GtkWidget* MakeWidget(Control& control, const ui_detail::FormControl& view);
    void UpdateControl(Control& control, const ui_detail::FormControl& view);

    std::vector<std::unique_ptr<Control>> controls_;  // their signals point at them
};

// Posts a click (BM_CLICK) to a push button or check box; WM_CLOSE to a
// dialog's close box.
void PostClick(HWND button);
void PostClose(HWND dialog);

// The text of a colour for CSS: "#2b6aa8".
std::string CssColor(COLORREF color);

} // namespace gtk_desktop
