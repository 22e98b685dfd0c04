// Where the module's file lies.
#pragma once

#include <string>

// The full path of the file holding the module's code (the shared library,
// or the program it is linked into); empty when it cannot be found.
std::string ModuleFileName();
