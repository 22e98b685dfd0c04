// Which backend shows the windows: the console (the terminal) unless the
// program asks for the desktop's windows and a desktop is there.
#pragma once

// Shows every window made from now on as a window of the desktop when there
// is one: a display is named (WAYLAND_DISPLAY or DISPLAY) and the desktop
// backend (libpagestower-gtk.so, beside the environment's library, loaded
// only now) can open it. Returns whether the desktop shows them; otherwise
// the console goes on showing them, and nothing was loaded when no display
// is named. Call it before the first window is made; once the desktop
// shows the windows it does so for the rest of the process.
bool UseDesktopWindows();

// Whether the desktop shows the windows (UseDesktopWindows succeeded).
bool DesktopWindowsShown();
