// Starting programs: a viewer for a file or an address, never through a
// shell, so that no blank, quote or other character in an argument changes
// what runs.
#pragma once

#include <string>
#include <vector>

namespace shell {

// The path of the program `name` as PATH finds it (a name holding "/" is
// taken as it is); empty when there is no such executable file.
std::string FindProgram(const std::string& name);

// Starts `arguments[0]` (looked up with FindProgram) with the arguments as
// they are, the caller's environment and current folder, standard input,
// output and error on /dev/null and no other open descriptors, in a session
// of its own so that it outlives the caller and its terminal. Does not wait
// for it, and leaves no process behind to be waited for. True when the
// program was started (its exec succeeded).
bool StartProcess(const std::vector<std::string>& arguments);

// Opens `target` (a file or an address) with the desktop's viewer,
// xdg-open, when there is a desktop session (DISPLAY or WAYLAND_DISPLAY is
// set) and xdg-open is found. False when there is no desktop or no viewer,
// or it could not be started.
bool ShellOpen(const std::string& target);

} // namespace shell
