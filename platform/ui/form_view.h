// What a dialog shows, as its backend sees it: the dialog's kind, title and
// controls with their states, copied from the window records on the
// dialog's thread. The console draws it (console_form.h), a desktop shows
// it as windows of its own (desktop_backend.h). Not for the system's code.
#pragma once

#include "platform/ui/dialog.h"
#include "platform/ui/ui_types.h"

#include <cstddef>
#include <string>
#include <vector>

namespace ui_detail {

enum class FormControlKind { Static, Link, PushButton, CheckBox, Edit, ListBox, Line, ProgressBar };

// One control; panels' controls come with their panel's position added.
struct FormControl {
    HWND handle = nullptr;
    int id = 0;                   // the control's identifier
    bool inPanel = false;         // one of a panel's controls (the save dialog's caller's)
    FormControlKind kind = FormControlKind::Static;
    DialogRect rect {};           // dialog units from the dialog's corner
    std::string text;
    bool focused = false;
    bool checked = false;         // check boxes
    bool isDefault = false;       // push buttons
    COLORREF color = 0;           // links: the colour drawn
    bool visited = false;         // links: drawn in the visited colour
    std::vector<std::string> items;  // list boxes
    int selection = -1;
    std::size_t caret = 0;        // edit fields: a byte offset into `text`
    int position = 0, low = 0, high = 100;  // progress bars
};

struct FormView {
    std::string title;
    DialogKind kind = DialogKind::Dialog;
    DialogIcon icon = DialogIcon::None;
    bool modal = false;           // run by DoModal or the file dialog
    int width = 0;                // dialog units; 0: four units a column
    std::vector<FormControl> controls;
    // A file dialog's types' patterns ("*.htm"; several joined by ";"), in
    // the order of its list of types.
    std::vector<std::string> patterns;
};

} // namespace ui_detail
