// Message boxes.
#pragma once

#include "platform/ui/ui_types.h"

// Shows a message with one OK button and returns IDOK once it is answered.
// The console backend prints "<caption>: <text>" on standard error, also
// when standard error is not a terminal (a message box is how the system
// reports errors), and answers at once. `owner` is accepted for the callers'
// sake. Null texts count as empty.
int MessageBoxA(HWND owner, const char* text, const char* caption, UINT type);
