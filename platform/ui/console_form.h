// How the console draws a modal dialog: the whole dialog on the terminal's
// screen, its controls laid out in rows by their position in the template.
// Pure functions of what the dialog holds; not for the system's code.
#pragma once

#include "platform/ui/form_view.h"
#include "platform/ui/ui_types.h"

#include <cstddef>
#include <string>
#include <vector>

namespace ui_detail {

// Where a control was drawn, for the mouse: cells from the screen's corner.
struct FormHit {
    HWND handle = nullptr;
    int row = 0, column = 0, width = 0, height = 1;
};

struct FormPicture {
    std::vector<std::string> lines;   // with the terminal's display codes when drawn styled
    std::vector<FormHit> hits;
    int caretRow = -1, caretColumn = -1;  // the cursor of a focused edit field; -1: hidden
};

// The screen of a dialog on a terminal of `columns` x `rows`: a title bar,
// the controls in rows (controls whose y lie within a line's height share a
// row, ordered by x; a gap of two lines or more leaves one empty row), and a
// line naming the keys at the bottom. Lines are cut to `columns` - 1 cells.
FormPicture DrawForm(const FormView& view, int columns, int rows);

// The dialog's texts as printed where no terminal shows it: the title, then
// the rows of its texts, check boxes, fields and lists, without display
// codes, buttons or key line, indented no more than needed.
std::string PrintForm(const FormView& view, int columns);

} // namespace ui_detail
