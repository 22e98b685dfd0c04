// The folder the save dialog last saved into, remembered from one run to
// the next in the settings of the platform's own dialogs, so that the
// desktop's file chooser opens where the user saved last. Not for the
// system's code.
#pragma once

#include <string>

namespace ui_detail {

// The remembered folder when it is still a folder; "" otherwise.
std::string RememberedSaveFolder();

// Remembers the folder that the file `path` (a full path) lies in.
void RememberSaveFolder(const std::string& path);

} // namespace ui_detail
