// The modal loop: a modal dialog's messages served on its thread, with the
// dialog keys, until EndDialog ends it; and the time modal dialogs have
// waited for their user (ModalWaitTime, dialog.h). Not for the system's
// code.
#pragma once

#include "platform/ui/ui_types.h"

namespace ui_detail {

// Marks a dialog as modal: drawn whole by the console, keys taken.
void MarkModal(HWND dialog);

// Serves the calling thread's messages, with the dialog keys, until
// EndDialog ends `dialog` (or it is destroyed, or WM_QUIT arrives: the
// result is then IDCANCEL and WM_QUIT is posted again). Returns the result.
INT_PTR RunModalLoop(HWND dialog);

} // namespace ui_detail
