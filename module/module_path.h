// Where the module's file lies, and its help beside it.
#pragma once

#include <string>

// The full path of the file holding the module's code (the shared library,
// or the program it is linked into); empty when it cannot be found.
std::string ModuleFileName();

// The module's own help folder, at a fixed place relative to the module's
// folder (../../share/pagestower from lib/pagestower, in the build tree as
// in an installation); "" when the module's file cannot be found.
std::string ModuleHelpFilePath();
