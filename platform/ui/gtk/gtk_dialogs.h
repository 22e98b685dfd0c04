// The windows the desktop shows for the layer's dialogs: a GTK dialog laid
// out from the template, the desktop's message dialog for a message box,
// and its file chooser for the save file dialog. GTK thread only.
#pragma once

#include "platform/ui/form_view.h"
#include "platform/ui/gtk/gtk.h"

#include <memory>

namespace gtk_desktop {

class ShownDialog {
public:
    virtual ~ShownDialog();  // destroys the window
    ShownDialog(const ShownDialog&) = delete;
    ShownDialog& operator=(const ShownDialog&) = delete;

    GtkWindow* Window() const { return GTK_WINDOW(window_); }
    // Brings the window to what `form`, a later view of its dialog, shows.
    virtual void Update(const ui_detail::FormView& form) = 0;

protected:
    explicit ShownDialog(GtkWidget* window);
    GtkWidget* window_;
};

// The window for the first shown view of `dialog`, hidden; a modal one is
// put over `parent` (null: over nothing).
std::unique_ptr<ShownDialog> MakeShownDialog(HWND dialog, const ui_detail::FormView& form, GtkWindow* parent);

} // namespace gtk_desktop
