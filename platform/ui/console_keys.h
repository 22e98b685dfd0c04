// What a terminal sends for keys and mouse clicks, decoded. A pure function;
// not for the system's code.
#pragma once

#include "platform/ui/ui_types.h"

#include <string>
#include <string_view>
#include <vector>

namespace ui_detail {

struct TerminalInput {
    enum class Kind { Char, Key, MouseDown, MouseUp };
    Kind kind = Kind::Char;
    char32_t character = 0;  // Char: a code point; 13 for Enter, 8 for Backspace, 1..26 for Ctrl-A..Z
    UINT key = 0;            // Key: VK_TAB, VK_ESCAPE, the arrows, VK_HOME, VK_END, VK_DELETE
    bool shift = false;      // Key: Shift-Tab
    int column = 0, row = 0; // mouse: the cell, from 0 at the screen's top left
};

// Decodes `bytes` as a terminal sends them: UTF-8 characters, control
// characters, the escape sequences of the cursor and editing keys (CSI and
// SS3 forms), the left button of SGR mouse reports (mode 1006) and a lone
// Escape. A sequence cut by the end of `bytes` waits in `pending` for the
// next call, except an Escape that ends the input: that is the Escape key.
// Sequences of other keys are dropped whole.
std::vector<TerminalInput> DecodeTerminalInput(std::string& pending, std::string_view bytes);

} // namespace ui_detail
