// The keys a dialog takes for its controls in a modal loop: Tab and the
// arrows move the focus through the tab stops, Enter presses the default
// button, Escape cancels, a button's first letter presses it. Not for the
// system's code.
#pragma once

#include "platform/ui/message_loop.h"
#include "platform/ui/ui_types.h"
#include "platform/ui/window_object.h"

#include <memory>

namespace ui_detail {

// Handles `message`, a key for `dialog` or one of its controls, as the
// dialog's keys do. True when the message was used up; false leaves it to
// the control with the focus.
bool HandleDialogKey(const std::shared_ptr<Window>& dialog, const MSG& message);

// Puts the focus on the default push button of `dialog`, or else on the
// first control that takes it.
void FocusDefaultControl(HWND dialog);

} // namespace ui_detail
