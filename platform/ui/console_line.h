// The status line of the console: how one modeless dialog shows as a
// single line of text. Pure; the console backend draws it.
#pragma once

#include "platform/ui/ui_types.h"

#include <string>
#include <vector>

namespace ui_detail {

// What the console shows of one dialog.
struct DialogView {
    std::string title;
    std::vector<std::string> texts;  // its static controls, in order
    bool hasBar = false;
    int low = 0, high = 100, position = 0;
    bool visible = false;
    HWND cancelButton = nullptr;     // its IDCANCEL control, if any
};

// The line drawn for a dialog, at most `width` characters (code points):
// title, texts, bar with percentage, and the Escape hint when it can be
// cancelled. The texts are cut with "..." when the line is too long.
std::string FormatConsoleLine(const DialogView& view, int width);

} // namespace ui_detail
