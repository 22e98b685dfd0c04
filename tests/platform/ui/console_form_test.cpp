/*
 * Checks the console's picture of a dialog, its plain printed form and the decoding of terminal
 * input. The forms are built by hand as FormView values, so no window is needed. DrawForm turns
 * one into lines with escape sequences, a caret position and hit areas; the tests strip the
 * escapes to compare the layout and look at the raw lines where style matters. In the other
 * direction, DecodeTerminalInput turns bytes into characters, keys and mouse events, which
 * Describe writes as short text.
 */
#include "platform/ui/console_form.h"
#include "platform/ui/console_keys.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>

namespace {

using ui_detail::DrawForm;
using ui_detail::FormControl;
using ui_detail::FormControlKind;
using ui_detail::FormView;
using ui_detail::PrintForm;
using ui_detail::TerminalInput;

// No window stands behind the number; it just has to come back unchanged in the hit areas.
HWND Handle(int n) { return reinterpret_cast<HWND>(static_cast<std::uintptr_t>(n)); }

// Focus, caret, items, check mark and colour keep their defaults here; tests set them afterwards
// by index.
FormControl Control(int n, FormControlKind kind, std::string text, DialogRect rect)
{
    FormControl control;
    control.handle = Handle(n);
    control.kind = kind;
    control.text = std::move(text);
    control.rect = rect;
    return control;
}

// Removes sequences of ESC, "[", parameters and a closing letter, which take no column on the
// screen. Without this the widths in the comparisons would be wrong.
std::string Plain(const std::string& line) { return std::regex_replace(line, std::regex("\x1b\\[[0-9;?]*[A-Za-z]"), ""); }

// A dialog of every kind the console draws, 80 dialog units wide so that a
// dialog unit is about a column at 81 columns.
FormView SampleForm()
{
    FormView view;
    view.title = "Save";
    view.width = 80;
    view.controls = {
        Control(1, FormControlKind::Static, "Name:", {0, 0, 10, 8}),
        Control(2, FormControlKind::Edit, "page", {10, 0, 20, 12}),
        Control(3, FormControlKind::Static, "Type:", {0, 12, 10, 8}),
        Control(4, FormControlKind::ListBox, "", {10, 12, 40, 20}),
        Control(5, FormControlKind::CheckBox, "Stamp", {10, 34, 20, 10}),
        Control(6, FormControlKind::Link, "Help", {60, 35, 10, 8}),
        Control(7, FormControlKind::PushButton, "Save", {40, 60, 10, 14}),
        Control(8, FormControlKind::PushButton, "Cancel", {55, 60, 10, 14}),
    };
    // Indexes start at 0 and handles at 1, so controls[1] is the field with handle 2.
    view.controls[1].focused = true;
    view.controls[1].caret = 2;
    view.controls[3].items = {"Complete", "Archive"};
    view.controls[3].selection = 1;
    view.controls[4].checked = true;
    view.controls[5].color = RGB(43, 106, 168);
    view.controls[6].isDefault = true;
    return view;
}

TEST(ConsoleForm, LaysControlsOutInRowsByTheirPlace)
{
    // The picture uses one column less than the screen: 80 of 81 here, as the title's 5 + 75
    // characters show. Horizontal places in the template can therefore be read as columns.
    auto picture = DrawForm(SampleForm(), 81, 24);
    std::vector<std::string> lines;
    for (const auto& line : picture.lines) lines.push_back(Plain(line));
    ASSERT_EQ(lines.size(), 10u);
    EXPECT_EQ(lines[0], " Save" + std::string(75, ' '));  // the title bar, the width of the screen
    EXPECT_EQ(lines[2], "Name:     page                ");   // the field, its width from the template
    EXPECT_EQ(lines[3], "Type:     ( ) Complete");
    EXPECT_EQ(lines[4], "          (*) Archive");            // a list takes a line an entry
    EXPECT_EQ(lines[5], "          [x] Stamp" + std::string(41, ' ') + "Help");
    // The tops, 34 and 35, differ by one unit and still share a line. The box ends at column 19,
    // and 41 blanks bring the link to its column 60.
    EXPECT_EQ(lines[6], "");                                 // a gap of two lines or more
    EXPECT_EQ(lines[7], "                                        [ Save ]       [ Cancel ]");
    // "[ Save ]" fills columns 40 to 47, and seven blanks lead to Cancel at 55.
    EXPECT_EQ(lines[9], "Tab: next   Enter: Save   Esc: cancel");
    // The cursor stands in the focused field, at its caret.
    EXPECT_EQ(picture.caretRow, 2);
    // The field starts at column 10 and its caret stands after two characters.
    EXPECT_EQ(picture.caretColumn, 12);
    // The link in its own colour, underlined; the default button in bold.
    EXPECT_NE(picture.lines[5].find("\x1b[4m\x1b[38;2;43;106;168mHelp"), std::string::npos);
    EXPECT_NE(picture.lines[7].find("\x1b[1m[ Save ]"), std::string::npos);

    // Writes a control's hit area as "row,column widthxheight", or "none" if it has no such area.
    auto hit = [&](int n) {
        for (const auto& h : picture.hits)
            if (h.handle == Handle(n)) return std::to_string(h.row) + "," + std::to_string(h.column) + " " +
                                              std::to_string(h.width) + "x" + std::to_string(h.height);
        return std::string("none");
    };
    EXPECT_EQ(hit(2), "2,10 20x1");
    // The list's area covers what is drawn, not its template width of 40: two lines of 12 columns,
    // the length of "( ) Complete".
    EXPECT_EQ(hit(4), "3,10 12x2");
    EXPECT_EQ(hit(6), "5,60 4x1");
    EXPECT_EQ(hit(8), "7,55 10x1");
}

// The last line names what the keys do at the moment. Enter stands for the focused button, for
// opening a focused link, and otherwise for the default button.
TEST(ConsoleForm, KeyLineFollowsTheFocus)
{
    struct Row {
        int focused;  // the control's index in SampleForm
        std::string keys;
    };
    const Row rows[] = {
        {3, "Up/Down: choose   Tab: next   Enter: Save   Esc: cancel"},
        {4, "Space: check/uncheck   Tab: next   Enter: Save   Esc: cancel"},
        {5, "Tab: next   Enter: open   Esc: cancel"},
        {7, "Tab: next   Enter: Cancel   Esc: cancel"},
    };
    for (const auto& row : rows) {
        FormView view = SampleForm();
        // SampleForm gives the field the focus; it has to be taken away first, or two controls
        // would hold it.
        view.controls[1].focused = false;
        view.controls[static_cast<std::size_t>(row.focused)].focused = true;
        auto picture = DrawForm(view, 81, 24);
        EXPECT_EQ(Plain(picture.lines.back()), row.keys);
        EXPECT_EQ(picture.caretRow, -1);  // no field has the focus: no cursor
    }
}

TEST(ConsoleForm, FieldScrollsToItsCaretAndLongTextsAreCut)
{
    FormView view;
    view.title = "A title longer than the screen is wide";
    view.width = 40;
    view.controls = {Control(1, FormControlKind::Edit, "/a/long/path/to/the/file.htm", {0, 0, 20, 12}),
                     Control(2, FormControlKind::Static, "a static text far too long for it", {0, 12, 40, 8})};
    view.controls[0].focused = true;
    view.controls[0].caret = view.controls[0].text.size();
    // 20 columns are used for 40 units, so the field, 20 units wide, gets 10 columns.
    auto picture = DrawForm(view, 21, 10);
    // The cut text is 17 characters and three dots, filling the 20 columns exactly.
    EXPECT_EQ(Plain(picture.lines[0]), " A title longer t...");
    EXPECT_EQ(Plain(picture.lines[2]), "/file.htm ");  // the end shows, with room for the caret
    // Nine characters show and the caret takes the tenth column, so the field has scrolled to the
    // end of its text.
    EXPECT_EQ(picture.caretColumn, 9);
    EXPECT_EQ(Plain(picture.lines[3]), "a static text far...");
}

TEST(ConsoleForm, PrintedWithoutButtonsOrRulesAndNoIndentBeyondNeed)
{
    FormView view;
    view.title = "About";
    view.width = 248;
    view.controls = {Control(1, FormControlKind::Static, "Tarvolen Pagestower", {58, 21, 105, 8}),
                     Control(2, FormControlKind::Static, "Version", {58, 34, 24, 8}),
                     Control(3, FormControlKind::Static, "1.2.3.4", {84, 34, 41, 8}),
                     Control(4, FormControlKind::Link, "www.tarvolen.example", {58, 83, 61, 8}),
                     Control(5, FormControlKind::Line, "", {7, 105, 234, 1}),
                     Control(6, FormControlKind::PushButton, "OK", {191, 113, 50, 14})};
    EXPECT_EQ(PrintForm(view, 80), "About\nTarvolen Pagestower\nVersion 1.2.3.4\n\nwww.tarvolen.example\n");
}

// Writes inputs as C with the character code, K or SK with the key code, and D or U with column
// and row for the mouse, parted by blanks. An empty result means that everything was dropped.
std::string Describe(const std::vector<TerminalInput>& inputs)
{
    std::string out;
    for (const auto& input : inputs) {
        if (!out.empty()) out += ' ';
        switch (input.kind) {
        case TerminalInput::Kind::Char:
            out += "C" + std::to_string(static_cast<unsigned>(input.character));
            break;
        case TerminalInput::Kind::Key:
            out += (input.shift ? "SK" : "K") + std::to_string(input.key);
            break;
        case TerminalInput::Kind::MouseDown:
        case TerminalInput::Kind::MouseUp:
            out += (input.kind == TerminalInput::Kind::MouseDown ? "D" : "U") + std::to_string(input.column) + "," +
                   std::to_string(input.row);
            break;
        }
    }
    return out;
}

TEST(ConsoleKeys, DecodesWhatTheTerminalSends)
{
    struct Row {
        const char* comment;
        std::vector<std::string> reads;  // what each read returned
        std::string expected;
    };
    // Line feed and carriage return both arrive as 13, and both Backspace codes as 8. The terminal
    // counts columns and rows from 1, the decoded input from 0, so "10;5" becomes "9,4"; a closing
    // "M" is a press and "m" a release.
    const Row rows[] = {
        {"letters, Enter both ways, Backspace both ways", {"a\r\n\x7f\x08"}, "C97 C13 C13 C8 C8"},
        {"Ctrl-U and Ctrl-W stay characters", {"\x15\x17"}, "C21 C23"},
        {"UTF-8, also cut between two reads", {"\xC3", "\xA9\xE2\x82\xAC"}, "C233 C8364"},
        {"Tab and Shift-Tab", {"\t\x1b[Z"}, "K9 SK9"},
        {"cursor keys in both forms, with modifiers", {"\x1b[A\x1bOB\x1b[1;5C\x1b[D"}, "K38 K40 K39 K37"},
        {"Home, End and Delete", {"\x1b[H\x1b[F\x1b[1~\x1b[4~\x1b[3~"}, "K36 K35 K36 K35 K46"},
        {"a sequence cut between two reads", {"\x1b[", "B"}, "K40"},
        {"a lone Escape ends the read", {"\x1b"}, "K27"},
        {"Escape twice, then a key", {"\x1b\x1b\x1b[Z"}, "K27 K27 SK9"},
        {"left button pressed and released", {"\x1b[<0;10;5M\x1b[<0;12;5m"}, "D9,4 U11,4"},
        {"other buttons, motion and the wheel are dropped", {"\x1b[<2;1;1M\x1b[<32;1;1M\x1b[<64;1;1M"}, ""},
        {"other sequences and Alt with a key are dropped", {"\x1b[15~\x1bx\x1bOP"}, ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.comment);
        // Carries the bytes of an unfinished character or sequence from one read to the next, so
        // it has to outlive the inner loop but start empty for a new row.
        std::string pending;
        std::vector<TerminalInput> inputs;
        for (const auto& read : row.reads) {
            auto more = ui_detail::DecodeTerminalInput(pending, read);
            inputs.insert(inputs.end(), more.begin(), more.end());
        }
        EXPECT_EQ(Describe(inputs), row.expected);
        // An unfinished "\x1b[" is held back until its "B" comes, but a lone Escape is given out
        // at once and must not remain here.
        EXPECT_EQ(pending, "");
    }
}

} // namespace
