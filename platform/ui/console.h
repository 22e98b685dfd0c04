// Settings of the console backend, which draws the visible dialogs on the
// terminal (standard error).
#pragma once

// Quiet: dialogs are not drawn and do not take the keyboard (Ctrl-C still
// answers as their Cancel button); message boxes are still printed.
void SetConsoleQuiet(bool quiet);
