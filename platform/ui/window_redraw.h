// What a dialog looks like to its backend: the copy of its records that the
// desktop or the console is given, and the call that hands it over after
// each change. Not for the system's code.
#pragma once

#include "platform/ui/form_view.h"
#include "platform/ui/window_object.h"

#include <memory>

namespace ui_detail {

// The dialog's kind, title and visible controls, its panels' controls
// with the panel's position added.
FormView FormOf(const Window& dialog);

// Tells the backend (the desktop, else the console) what the window's
// dialog now looks like: a modal dialog's form, or a modeless dialog's
// status line. Nothing for a dialog being destroyed.
void Redraw(const std::shared_ptr<Window>& window);

} // namespace ui_detail
