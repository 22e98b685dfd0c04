// The program's own module: libzopagestow.so at a fixed place relative to
// the program (the build tree and an installation lay them out alike), so
// that the program reaches it without registration.
#pragma once

#include "browser/pagestow_host.h"
#include "platform/com/class_registry.h"

#include <string>

// The module's full path.
std::string OwnModulePath();

// Loads the module; null with `problem` saying why when it cannot.
HMODULE LoadOwnModule(std::string& problem);

// A new browser command object from the module, made through the module's
// class factory as a browser makes its toolbar button's command target;
// null with `problem` saying why when it cannot be had.
ComPtr<IPagestowHost> CreateOwnObject(std::string& problem);
