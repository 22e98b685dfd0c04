#include "platform/ui/console_form.h"

#include "platform/base/text.h"

#include <algorithm>
#include <numeric>

namespace ui_detail {

namespace {

constexpr int kLineUnits = 8;  // dialog units in a line's height
constexpr char kReset[] = "\x1b[0m";
constexpr char kReverse[] = "\x1b[7m";
constexpr char kUnderline[] = "\x1b[4m";
constexpr char kBold[] = "\x1b[1m";

int Width(const std::string& text) { return static_cast<int>(Utf8Length(text)); }

// `text` in at most `limit` cells, "..." marking a cut.
std::string Fit(const std::string& text, int limit)
{
    // With limit 5, "abcdef" becomes "ab...". At 3 or less the dots would leave no text, so it is
    // cut without them: limit 3 gives "abc".
    if (limit <= 0) return "";
    if (Width(text) <= limit) return text;
    if (limit <= 3) return std::string(Utf8Prefix(text, static_cast<std::size_t>(limit)));
    return std::string(Utf8Prefix(text, static_cast<std::size_t>(limit - 3))) + "...";
}

std::string Color(COLORREF color)
{
    // 38;2;r;g;b sets a 24-bit text colour. A COLORREF has red in its lowest byte, so 0x00FF8000
    // gives 0;128;255.
    return "\x1b[38;2;" + std::to_string(GetRValue(color)) + ";" + std::to_string(GetGValue(color)) + ";" +
           std::to_string(GetBValue(color)) + "m";
}

// One line of a cell: its text and the same with display codes.
struct CellLine {
    // Positions and widths are counted on this one: display codes take up bytes but no cells.
    std::string plain;
    std::string styled;
};

CellLine Styled(const std::string& text, const std::string& style)
{
    // Without a style no reset is added either, so both strings are then the same.
    return CellLine {text, style.empty() ? text : style + text + kReset};
}

struct Cell {
    const FormControl* control = nullptr;
    int column = 0;
    std::vector<CellLine> lines;
    int caret = -1;  // edit fields: the caret's column within the cell
};

class Layout {
public:
    // The minimum of 10 keeps the scaling and clamping below in a valid range; PrintForm passes
    // its width on unchecked and relies on it.
    Layout(const FormView& view, int columns) : view_(view), columns_(std::max(columns, 10)) {}

    int Column(int x) const
    {
        // Scales x to the usable width, one column short of the terminal's. In a dialog 200 units
        // wide on 81 columns, x 50 gives 50 * 80 / 200 = 20; with no width known it gives 50 / 4 =
        // 12.
        int column = view_.width > 0 ? x * (columns_ - 1) / view_.width : x / 4;
        return std::clamp(column, 0, columns_ - 1);
    }

    // `column` is where the cell really starts, which may be right of the control's own x when a
    // neighbour pushed it. It must be below columns_ - 1, as LayOut ensures, so that `room` is at
    // least 1; the clamp of a rule's width needs that.
    Cell MakeCell(const FormControl& control, int column) const
    {
        Cell cell;
        cell.control = &control;
        cell.column = column;
        const int room = columns_ - 1 - column;
        const std::string focus = control.focused ? kReverse : "";
        switch (control.kind) {
        case FormControlKind::Static:
            cell.lines.push_back(Styled(Fit(control.text, room), ""));
            break;
        case FormControlKind::Link:
            cell.lines.push_back(Styled(Fit(control.text, room), focus + kUnderline + Color(control.color)));
            break;
        case FormControlKind::CheckBox:
            cell.lines.push_back(Styled(Fit((control.checked ? "[x] " : "[ ] ") + control.text, room), focus));
            break;
        case FormControlKind::PushButton:
            cell.lines.push_back(
                Styled(Fit("[ " + control.text + " ]", room), focus + (control.isDefault ? kBold : "")));
            break;
        case FormControlKind::Edit:
            MakeField(control, room, cell);
            break;
        case FormControlKind::ListBox:
            // Each item takes a line, so this is the one kind whose cell can be taller than a row.
            // The selection stays marked without the focus; the focus only adds the reversed
            // colours.
            for (std::size_t i = 0; i < control.items.size(); ++i) {
                bool chosen = static_cast<int>(i) == control.selection;
                std::string line = Fit((chosen ? "(*) " : "( ) ") + control.items[i], room);
                cell.lines.push_back(Styled(line, chosen && control.focused ? kReverse : ""));
            }
            break;
        case FormControlKind::Line: {
            // Measured from the scaled right edge to the actual start. A rule pushed right past
            // its own end would come out at zero or less, hence the lower bound of one dash.
            int across = control.rect.cx > 0 ? Column(control.rect.x + control.rect.cx) - column : room;
            cell.lines.push_back(Styled(std::string(static_cast<std::size_t>(std::clamp(across, 1, room)), '-'), ""));
            break;
        }
        case FormControlKind::ProgressBar: {
            int span = control.high - control.low;
            // For a range of 0 to 50 at position 20, percent is 40 and 8 of the 20 cells are
            // filled. An empty or inverted range shows as 0%.
            int percent = span > 0 ? (control.position - control.low) * 100 / span : 0;
            int filled = percent / 5;
            std::string bar = "[" + std::string(static_cast<std::size_t>(filled), '#') +
                              std::string(static_cast<std::size_t>(20 - filled), '.') + "] " +
                              std::to_string(percent) + "%";
            cell.lines.push_back(Styled(Fit(bar, room), ""));
            break;
        }
        }
        // A list without items still gets one empty line, so it keeps a row and a hit entry of
        // width 0.
        if (cell.lines.empty()) cell.lines.push_back({});
        return cell;
    }

private:
    // An edit field: its text in a fixed width, scrolled so that the caret
    // shows, underlined to show where typing goes.
    void MakeField(const FormControl& control, int room, Cell& cell) const
    {
        int across = control.rect.cx > 0 ? Column(control.rect.x + control.rect.cx) - cell.column : room;
        across = std::clamp(across, 1, std::max(room, 1));
        const std::string& text = control.text;
        // The caret arrives as a byte offset and is turned into a count of characters: after "é",
        // two bytes long, it is 1. An offset past the end counts as the end.
        int caret = Width(text.substr(0, std::min(control.caret, text.size())));
        int total = Width(text);
        // Scrolls just far enough to put the caret in the last cell. With 10 cells and the caret
        // after 15 characters, first is 15 - 9 = 6, which shows nine characters and leaves the
        // tenth cell for the caret.
        int first = std::max(0, caret - (across - 1));
        if (total - first < across && first > 0) first = std::max(0, total - (across - 1));
        // The inner prefix measures how many bytes the skipped characters take, so the cut never
        // falls inside a UTF-8 sequence.
        std::string shown(Utf8Prefix(std::string_view(text).substr(Utf8Prefix(text, static_cast<std::size_t>(first)).size()),
                                     static_cast<std::size_t>(across)));
        // Padding makes the underline span the whole field, even an empty one.
        shown.append(static_cast<std::size_t>(across - Width(shown)), ' ');
        cell.lines.push_back(Styled(shown, kUnderline));
        cell.caret = control.focused ? caret - first : -1;
    }

    const FormView& view_;
    const int columns_;
};

// A row of the screen: the cells of controls whose y lie within a line.
struct Band {
    // `top` stays at the first control's y while `bottom` grows with the tallest control.
    int top = 0, bottom = 0;  // dialog units
    std::vector<const FormControl*> controls;
};

// Sorting by y first means that only the latest band can take the next control. For y 10, 14 and
// 18, the first opens a band, 14 joins it, and 18 is a full line below the top and opens another.
// Comparing with the fixed top keeps a chain of small steps from merging into one row.
std::vector<Band> Bands(const FormView& view)
{
    std::vector<const FormControl*> order;
    for (const auto& control : view.controls) order.push_back(&control);
    std::stable_sort(order.begin(), order.end(), [](const FormControl* a, const FormControl* b) {
        return a->rect.y != b->rect.y ? a->rect.y < b->rect.y : a->rect.x < b->rect.x;
    });
    std::vector<Band> bands;
    for (const FormControl* control : order) {
        if (bands.empty() || control->rect.y >= bands.back().top + kLineUnits)
            bands.push_back(Band {control->rect.y, control->rect.y, {}});
        Band& band = bands.back();
        band.controls.push_back(control);
        band.bottom = std::max(band.bottom, control->rect.y + std::max(control->rect.cy, kLineUnits));
    }
    // The first sort put y before x, so a control slightly lower but further left would still come
    // second. LayOut places cells from left to right and needs them by x alone.
    for (Band& band : bands)
        std::stable_sort(band.controls.begin(), band.controls.end(),
                         [](const FormControl* a, const FormControl* b) { return a->rect.x < b->rect.x; });
    return bands;
}

// Rows count from the first body line, not from the screen's top.
struct Rows {
    std::vector<CellLine> lines;
    std::vector<FormHit> hits;
    int caretRow = -1, caretColumn = -1;
};

// The controls' rows; printing leaves out buttons and rules.
Rows LayOut(const FormView& view, int columns, bool printing)
{
    Layout layout(view, columns);
    Rows rows;
    int previousBottom = -1;
    for (const Band& band : Bands(view)) {
        std::vector<Cell> cells;
        int end = 0;
        for (const FormControl* control : band.controls) {
            if (printing && (control->kind == FormControlKind::PushButton || control->kind == FormControlKind::Line))
                continue;
            // A cell starts at least one column after the widest line of those before it. If the
            // previous one ends at 12 and this control scales to column 8, it starts at 13.
            int column = std::max(layout.Column(control->rect.x), cells.empty() ? 0 : end + 1);
            // With no room left the control is dropped entirely, and gets no hit either.
            if (column >= columns - 1) continue;
            Cell cell = layout.MakeCell(*control, column);
            for (const auto& line : cell.lines) end = std::max(end, column + Width(line.plain));
            cells.push_back(std::move(cell));
        }
        // A band whose controls were all left out makes no row and does not move previousBottom,
        // so the next gap is measured across it.
        if (cells.empty()) continue;
        // After a band ending at 18, one starting at 26 gets an empty row before it, one at 25
        // does not. Nothing is put before the first row.
        if (previousBottom >= 0 && band.top - previousBottom >= kLineUnits && !rows.lines.empty())
            rows.lines.push_back({});
        previousBottom = band.bottom;
        const int first = static_cast<int>(rows.lines.size());
        std::size_t height = 0;
        for (const Cell& cell : cells) height = std::max(height, cell.lines.size());
        for (std::size_t i = 0; i < height; ++i) {
            CellLine line;
            int at = 0;
            for (const Cell& cell : cells) {
                // A shorter cell adds nothing here; the next cell's padding, counted from `at`,
                // fills the hole and keeps the columns aligned beside a list.
                if (i >= cell.lines.size()) continue;
                std::string pad(static_cast<std::size_t>(std::max(0, cell.column - at)), ' ');
                line.plain += pad + cell.lines[i].plain;
                line.styled += pad + cell.lines[i].styled;
                at = std::max(at, cell.column) + Width(cell.lines[i].plain);
            }
            rows.lines.push_back(std::move(line));
        }
        for (const Cell& cell : cells) {
            int across = 0;
            for (const auto& line : cell.lines) across = std::max(across, Width(line.plain));
            // The hit is as wide as the cell's widest line and covers all its lines, so a click on
            // any item of a list falls within it.
            rows.hits.push_back(FormHit {cell.control->handle, first, cell.column, across,
                                         static_cast<int>(cell.lines.size())});
            if (cell.caret >= 0) {
                rows.caretRow = first;
                rows.caretColumn = cell.column + cell.caret;
            }
        }
    }
    return rows;
}

// Enter is labelled by the focused button or link first, then the default button, then "OK". With
// a list focused and a default button "Next", the line reads "Up/Down: choose   Tab: next   Enter:
// Next   Esc: cancel".
std::string KeyLine(const FormView& view)
{
    const FormControl* focus = nullptr;
    const FormControl* byDefault = nullptr;
    for (const auto& control : view.controls) {
        if (control.focused) focus = &control;
        if (control.kind == FormControlKind::PushButton && control.isDefault) byDefault = &control;
    }
    std::vector<std::string> keys;
    std::string enter = byDefault ? byDefault->text : "OK";
    if (focus) {
        switch (focus->kind) {
        case FormControlKind::ListBox: keys.push_back("Up/Down: choose"); break;
        case FormControlKind::CheckBox: keys.push_back("Space: check/uncheck"); break;
        case FormControlKind::Link: enter = "open"; break;
        case FormControlKind::PushButton: enter = focus->text; break;
        default: break;
        }
    }
    keys.push_back("Tab: next");
    keys.push_back("Enter: " + enter);
    keys.push_back("Esc: cancel");
    std::string line;
    for (const auto& key : keys) line += (line.empty() ? "" : "   ") + key;
    return line;
}

} // namespace

FormPicture DrawForm(const FormView& view, int columns, int rows)
{
    // Four rows are just the title, two empty lines and the key line, so `room` below cannot
    // become negative.
    columns = std::max(columns, 10);
    rows = std::max(rows, 4);
    const int width = columns - 1;
    FormPicture picture;
    std::string title = Fit(" " + view.title, width);
    // Padded so that the reversed colours form a bar across the full width.
    title.append(static_cast<std::size_t>(width - Width(title)), ' ');
    picture.lines.push_back(std::string(kReverse) + title + kReset);
    picture.lines.push_back("");

    Rows body = LayOut(view, columns, false);
    const int offset = 2;
    const int room = rows - offset - 2;  // the key line and the empty line above it
    for (int i = 0; i < static_cast<int>(body.lines.size()) && i < room; ++i)
        picture.lines.push_back(body.lines[static_cast<std::size_t>(i)].styled);
    for (FormHit hit : body.hits) {
        // Controls below the cut are not drawn, so they must not answer clicks either.
        if (hit.row >= room) continue;
        hit.row += offset;
        // The row is already shifted, so the offset is taken off again. With room for 20, a list
        // at body row 18 with 5 items keeps a height of 2.
        hit.height = std::min(hit.height, room - (hit.row - offset));
        picture.hits.push_back(hit);
    }
    if (body.caretRow >= 0 && body.caretRow < room) {
        picture.caretRow = body.caretRow + offset;
        picture.caretColumn = std::min(body.caretColumn, width);
    }
    // These follow the last body row directly; no filler pushes the key line down to the screen's
    // edge.
    picture.lines.push_back("");
    picture.lines.push_back(Fit(KeyLine(view), width));
    return picture;
}

std::string PrintForm(const FormView& view, int columns)
{
    Rows body = LayOut(view, columns, true);
    std::vector<std::string> lines;
    for (auto& line : body.lines) {
        std::string text = line.plain;
        // For a line of only spaces the search gives npos, and npos + 1 wraps to 0, which erases
        // it all.
        text.erase(text.find_last_not_of(' ') + 1);
        // Drops leading empty lines and reduces a run of them to one.
        if (text.empty() && (lines.empty() || lines.back().empty())) continue;
        lines.push_back(text);
    }
    while (!lines.empty() && lines.back().empty()) lines.pop_back();
    // Stays npos only if no line has text, and then `lines` is empty here and the value is not
    // used.
    std::size_t indent = std::string::npos;
    for (const auto& line : lines)
        if (!line.empty()) indent = std::min(indent, line.find_first_not_of(' '));
    std::string out = view.title.empty() ? "" : view.title + "\n";
    // Empty lines skip substr, which throws when the indent is beyond the end.
    for (const auto& line : lines) out += (line.empty() ? line : line.substr(indent)) + "\n";
    return out;
}

} // namespace ui_detail
