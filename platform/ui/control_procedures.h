// The windows' own procedures: what the layer's controls (static texts,
// progress bars, push buttons, check boxes, edit fields, lists) and dialogs
// do with a message, and the call that gives a message to a window, the
// object that took it over first. Not for the system's code.
#pragma once

#include "platform/ui/ui_types.h"
#include "platform/ui/window_object.h"

#include <memory>

namespace ui_detail {

// Calls the window's procedure on the calling thread: the object that took
// the window over (CWindowImpl) first, then the window's own procedure for
// what it leaves.
LRESULT CallWindowProcedure(const std::shared_ptr<Window>& window, UINT message, WPARAM wParam,
                            LPARAM lParam);

// The window's own procedure, without the object that took it over: a
// dialog's (its CDialogImpl, then the default handling) or a control's.
LRESULT OwnProcedure(const std::shared_ptr<Window>& window, UINT message, WPARAM wParam, LPARAM lParam);

} // namespace ui_detail
