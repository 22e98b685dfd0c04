// Message boxes.
#pragma once

#include "platform/ui/ui_types.h"

// Shows a message and returns the button that answered it: IDOK for MB_OK,
// IDYES or IDNO for MB_YESNO. The console backend prints "<caption>: <text>"
// on standard error and answers at once, also when standard error is not a
// terminal (a message box is how the system reports errors); while a modal
// dialog has the terminal, the message is held until the terminal is given
// back. Where the terminal can answer, a question (MB_YESNO), and any
// message while a modal dialog is shown, is a modal box of its own: Y or N
// (Enter takes Yes, or No with MB_DEFBUTTON2; Escape No). A question with
// no terminal to answer it is printed and answered No. On the desktop every
// message box is the desktop's message dialog, with the icon the style
// names. `owner` is accepted for the callers' sake. Null texts count as
// empty.
int MessageBoxA(HWND owner, const char* text, const char* caption, UINT type);
