// The controls of the window layer, the dialog keys of a modal dialog, and
// the hyperlink, driven by the messages the console sends for keys and
// clicks.
#include "platform/ui/dialog.h"
#include "platform/ui/hyperlink.h"
#include "platform/ui/message_loop.h"
#include "platform/ui/modal_loop.h"
#include "platform/ui/window.h"
#include "platform/ui/window_object.h"

#include "tests/support/fake_viewer.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using testing_support::FakeViewer;
using testing_support::ScopedEnv;

constexpr int kEdit = 10, kBox = 11, kList = 12, kLink = 13, kPlain = 14;

// A dialog on the test's own thread that records the commands it gets and
// ends (when run modally) on Save or Cancel.
class ControlsDialog : public CDialogImpl {
public:
    // The order of the entries is the order in which the dialog keys walk: Tab leads from the
    // field to the box, and Shift-Tab from the field goes round to Cancel. Moving an entry changes
    // what the DialogKeys rows must expect.
    ControlsDialog()
        : CDialogImpl(DialogTemplate {"Controls", false,
                                      {{kEdit, ControlKind::Edit, ""},
                                       {kBox, ControlKind::CheckBox, "Box"},
                                       {kList, ControlKind::ListBox, ""},
                                       {kLink, ControlKind::Static, "Link"},
                                       {kPlain, ControlKind::Static, "plain"},
                                       {IDOK, ControlKind::DefPushButton, "Save"},
                                       {IDCANCEL, ControlKind::PushButton, "Cancel"}}})
    {
    }

    std::vector<std::pair<int, unsigned>> commands;  // id, notification

protected:
    BOOL ProcessWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM, LRESULT& result) override
    {
        if (message == WM_INITDIALOG) {
            result = 1;
            return true;
        }
        if (message != WM_COMMAND) return false;
        // Recorded before EndDialog, so the command that closes the dialog is in the list too.
        commands.emplace_back(static_cast<int>(LOWORD(wParam)), HIWORD(wParam));
        // The id given to EndDialog comes back as the result of the modal loop, which is how
        // RunWithKeys tells Save from Cancel.
        if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) EndDialog(window, LOWORD(wParam));
        result = 0;
        return true;
    }
};

// Gives each test a fresh dialog that is not run modally. It belongs to the test's own thread, so
// a control has dealt with a message, and its notices are in `form.commands`, by the time Send
// returns.
class Controls : public testing::Test {
protected:
    void SetUp() override { dialog = form.Create(nullptr); }
    // Gets null after the hyperlink test, which destroys the dialog itself.
    void TearDown() override { DestroyWindow(dialog); }

    HWND Item(int id) { return GetDlgItem(dialog, id); }
    LRESULT Send(int id, UINT message, WPARAM wParam = 0, LPARAM lParam = 0)
    {
        return SendMessageA(Item(id), message, wParam, lParam);
    }

    // A member, so that it outlives the window: TearDown destroys the window before the fixture's
    // members go.
    ControlsDialog form;
    HWND dialog = nullptr;
};

// The edit field's text with "|" at its caret.
std::string Shown(HWND edit)
{
    char text[256];
    GetWindowTextA(edit, text, sizeof text);
    std::string shown = text;
    // The low word of EM_GETSEL is the start of the selection, which is the caret when nothing is
    // selected. It counts bytes, not characters, so it can be used as an index into the string:
    // behind "h\xC3\xA9" it is 3.
    shown.insert(static_cast<std::size_t>(LOWORD(static_cast<std::uintptr_t>(SendMessageA(edit, EM_GETSEL, 0, 0)))), "|");
    return shown;
}

TEST_F(Controls, EditFieldEditsByCharactersAsAShellLineDoes)
{
    struct Key {
        UINT message;
        WPARAM value;
    };
    auto chars = [](std::u32string text) {
        std::vector<Key> keys;
        for (char32_t c : text) keys.push_back({WM_CHAR, c});
        return keys;
    };
    struct Row {
        const char* comment;
        std::string start;  // the text, with "|" at the caret
        std::vector<Key> keys;
        std::string expected;
    };
    // A control key comes as WM_CHAR with its letter's place in the alphabet: Ctrl-A is 1, Ctrl-E
    // 5, Ctrl-K 11, Ctrl-U 21 and Ctrl-W 23. Backspace is 8, and the last row sends Ctrl-B and
    // Escape (27).
    const Row rows[] = {
        {"typing inserts at the caret", "ab|c", chars(U"\u00e9 "), "ab\xC3\xA9 |c"},
        {"Backspace takes a whole character", "h\xC3\xA9|", {{WM_CHAR, 8}}, "h|"},
        {"Left and Right step over whole characters", "a\xC3\xA9|", {{WM_KEYDOWN, VK_LEFT}}, "a|\xC3\xA9"},
        {"Right at the end stays", "ab|", {{WM_KEYDOWN, VK_RIGHT}}, "ab|"},
        {"Delete takes the character after", "a|\xC3\xA9" "b", {{WM_KEYDOWN, VK_DELETE}}, "a|b"},
        {"Home and End", "ab|c", {{WM_KEYDOWN, VK_HOME}}, "|abc"},
        {"Ctrl-E and Ctrl-A", "ab|c", {{WM_CHAR, 5}, {WM_CHAR, 'd'}, {WM_CHAR, 1}}, "|abcd"},
        {"Ctrl-U deletes to the start", "/tmp/pa|ge", {{WM_CHAR, 21}}, "|ge"},
        {"Ctrl-K deletes to the end", "/tmp/pa|ge", {{WM_CHAR, 11}}, "/tmp/pa|"},
        {"Ctrl-W deletes the word before, up to a slash", "/tmp/dir|", {{WM_CHAR, 23}}, "/tmp/|"},
        {"Ctrl-W takes the blanks before the word too", "my page |", {{WM_CHAR, 23}}, "my |"},
        {"other control characters are not typed", "a|", {{WM_CHAR, 2}, {WM_CHAR, 27}}, "a|"},
    };
    HWND edit = Item(kEdit);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.comment);
        // "ab|c" gives caret 2 and the text "abc". Every start needs its "|": without one find
        // gives npos, npos + 1 wraps to 0, and the text would be put in twice.
        std::size_t caret = row.start.find('|');
        std::string text = row.start.substr(0, caret) + row.start.substr(caret + 1);
        SetWindowTextA(edit, text.c_str());
        // Equal start and end select nothing and only place the caret, again as a byte offset.
        Send(kEdit, EM_SETSEL, caret, static_cast<LPARAM>(caret));
        for (const auto& key : row.keys) Send(kEdit, key.message, key.value);
        EXPECT_EQ(Shown(edit), row.expected);
    }
}

TEST_F(Controls, EditFieldTellsOfChangesAndKeepsItsLimit)
{
    Send(kEdit, EM_LIMITTEXT, 3);
    // With a limit of 3 the "d" is refused, and a refused character is no change: the three
    // notices expected below are those of "a", "b" and "c".
    for (char c : std::string("abcd")) Send(kEdit, WM_CHAR, static_cast<WPARAM>(c));
    Send(kEdit, WM_KEYDOWN, VK_LEFT);  // no change, no notice
    EXPECT_EQ(Shown(Item(kEdit)), "ab|c");
    std::vector<std::pair<int, unsigned>> changes(3, {kEdit, EN_CHANGE});
    EXPECT_EQ(form.commands, changes);
}

TEST_F(Controls, CheckBoxTogglesWhenClickedOnly)
{
    EXPECT_EQ(IsDlgButtonChecked(dialog, kBox), BST_UNCHECKED);
    // A space typed at the box counts as a click, just as BM_CLICK does.
    Send(kBox, WM_CHAR, ' ');
    EXPECT_EQ(IsDlgButtonChecked(dialog, kBox), BST_CHECKED);
    Send(kBox, BM_CLICK);
    EXPECT_EQ(IsDlgButtonChecked(dialog, kBox), BST_UNCHECKED);
    // Set by the program: no click, no notice.
    EXPECT_TRUE(CheckDlgButton(dialog, kBox, BST_CHECKED));
    EXPECT_EQ(IsDlgButtonChecked(dialog, kBox), BST_CHECKED);
    Send(kBox, WM_CHAR, 'x');
    // The two notices are those of the space and of BM_CLICK; CheckDlgButton and the "x" added
    // none.
    EXPECT_EQ(form.commands, (std::vector<std::pair<int, unsigned>> {{kBox, BN_CLICKED}, {kBox, BN_CLICKED}}));
    // No control of the dialog has the id 99.
    EXPECT_FALSE(CheckDlgButton(dialog, 99, BST_CHECKED));
}

TEST_F(Controls, ListChoosesByKeysAndClicksWithinItsEntries)
{
    for (const char* item : {"one", "two", "three"})
        Send(kList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
    EXPECT_EQ(Send(kList, LB_GETCOUNT), 3);
    // Filling the list chooses nothing: the selection is LB_ERR until it is set.
    EXPECT_EQ(Send(kList, LB_GETCURSEL), LB_ERR);
    EXPECT_EQ(Send(kList, LB_SETCURSEL, 0), 0);
    // The three entries have the indexes 0 to 2, so 5 is refused.
    EXPECT_EQ(Send(kList, LB_SETCURSEL, 5), LB_ERR);
    struct Row {
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
        int selection;
    };
    const Row rows[] = {
        {WM_KEYDOWN, VK_DOWN, 0, 1},  {WM_KEYDOWN, VK_END, 0, 2},   {WM_KEYDOWN, VK_DOWN, 0, 2},
        {WM_KEYDOWN, VK_HOME, 0, 0},  {WM_KEYDOWN, VK_UP, 0, 0},    {WM_LBUTTONDOWN, 0, MAKELPARAM(3, 1), 1},
        {WM_LBUTTONDOWN, 0, MAKELPARAM(3, 7), 1},
    };
    for (const auto& row : rows) Send(kList, row.message, row.wParam, row.lParam);
    EXPECT_EQ(Send(kList, LB_GETCURSEL), 1);
    EXPECT_EQ(GetFocus(), Item(kList));  // a click takes the focus
    // A notice for each change only: down, end, home, the click on "two".
    EXPECT_EQ(form.commands, (std::vector<std::pair<int, unsigned>>(4, {kList, LBN_SELCHANGE})));
}

// Runs the dialog modally on this thread with `keys` waiting in its queue.
INT_PTR RunWithKeys(ControlsDialog& form, const std::vector<std::pair<UINT, WPARAM>>& keys, LPARAM shift = 0)
{
    // The steps of a modal run are taken one by one here, so that the focus is set and the keys
    // are queued before the loop starts.
    HWND window = ui_detail::MakeDialogWindow(form);
    ui_detail::MarkModal(window);
    SetFocus(GetDlgItem(window, kEdit));
    // The keys are posted to the dialog, not to a control: the loop finds the control for each
    // when its turn comes, so a Tab redirects the keys queued behind it. `shift` goes with
    // WM_KEYDOWN only.
    for (const auto& [message, value] : keys) PostMessageA(window, message, value, message == WM_KEYDOWN ? shift : 0);
    // Each list of keys used here ends with one that presses Save or Cancel, and that is what
    // brings the loop to its end.
    INT_PTR result = ui_detail::RunModalLoop(window);
    DestroyWindow(window);
    return result;
}

TEST(DialogKeys, TabEnterEscapeAndButtonLettersAsADialogTakesThem)
{
    struct Row {
        const char* comment;
        std::vector<std::pair<UINT, WPARAM>> keys;
        INT_PTR result;
        std::vector<std::pair<int, unsigned>> commands;
    };
    // In the last row the list is empty, so the two further Downs and the space reach it without
    // causing a command, and Enter then presses Save. The "c" of the fourth row is the first
    // letter of "Cancel".
    const Row rows[] = {
        {"Enter in the field presses the default button", {{WM_CHAR, 'a'}, {WM_CHAR, '\r'}}, IDOK,
         {{kEdit, EN_CHANGE}, {IDOK, BN_CLICKED}}},
        {"Escape cancels", {{WM_KEYDOWN, VK_ESCAPE}}, IDCANCEL, {{IDCANCEL, BN_CLICKED}}},
        {"keys go to the control that has the focus when each comes",
         {{WM_KEYDOWN, VK_TAB}, {WM_CHAR, ' '}, {WM_CHAR, '\r'}}, IDOK, {{kBox, BN_CLICKED}, {IDOK, BN_CLICKED}}},
        {"a letter the focused box does not take presses the button it begins",
         {{WM_KEYDOWN, VK_TAB}, {WM_CHAR, 'c'}}, IDCANCEL, {{IDCANCEL, BN_CLICKED}}},
        {"in the field the letter is typed", {{WM_CHAR, 'c'}, {WM_KEYDOWN, VK_ESCAPE}}, IDCANCEL,
         {{kEdit, EN_CHANGE}, {IDCANCEL, BN_CLICKED}}},
        {"Down moves from the field to the box and on to the list, which keeps the arrows",
         {{WM_KEYDOWN, VK_DOWN}, {WM_KEYDOWN, VK_DOWN}, {WM_KEYDOWN, VK_DOWN}, {WM_KEYDOWN, VK_DOWN},
          {WM_CHAR, ' '}, {WM_CHAR, '\r'}},
         IDOK, {{IDOK, BN_CLICKED}}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.comment);
        // A new form for each row, as the commands of one would otherwise pile up in the next.
        ControlsDialog form;
        EXPECT_EQ(RunWithKeys(form, row.keys), row.result);
        EXPECT_EQ(form.commands, row.commands);
    }
    // Shift-Tab from the first control goes round to the last, Cancel,
    // where Enter presses it.
    ControlsDialog form;
    // KF_SHIFT travels with the Tab alone, since the Enter is a WM_CHAR. With the focus on Cancel,
    // Enter presses that button and not the default one, Save.
    EXPECT_EQ(RunWithKeys(form, {{WM_KEYDOWN, VK_TAB}, {WM_CHAR, '\r'}}, KF_SHIFT), IDCANCEL);
}

TEST_F(Controls, HyperlinkOpensItsTargetOnAClickOnItsTextOrEnterOrSpace)
{
    CHyperLink link;
    ASSERT_TRUE(link.SubclassWindow(Item(kLink)));
    CHyperLink second;
    EXPECT_FALSE(second.SubclassWindow(Item(kLink)));  // taken already
    ASSERT_TRUE(link.Init());
    // The label has 15 characters and so takes columns 0 to 14: the clicks below at 0, 2 and 14
    // are on it, those at 15 and 40 beside it.
    link.SetLabel("www.example.org");
    link.SetHyperLink("https://www.example.org/a b");
    // Asking for all keys is what lets Enter reach the link; without it the dialog would use Enter
    // for its default button. A plain static text asks for none.
    EXPECT_EQ(Send(kLink, WM_GETDLGCODE), DLGC_WANTALLKEYS);
    EXPECT_EQ(Send(kPlain, WM_GETDLGCODE), 0);

    {
        // No desktop: nothing opens and the link stays unvisited.
        ScopedEnv noDisplay {"DISPLAY", ""};
        Send(kLink, WM_CHAR, '\r');
        EXPECT_FALSE(link.IsVisited());
    }
    FakeViewer viewer;
    // Pressed on the text and released beside it: nothing.
    Send(kLink, WM_LBUTTONDOWN, 0, MAKELPARAM(2, 0));
    // The press takes the capture, so the link is told of the release even when the pointer has
    // left it by then. The release gives the capture back, though nothing is opened.
    EXPECT_EQ(GetCapture(), Item(kLink));
    EXPECT_EQ(GetFocus(), Item(kLink));
    Send(kLink, WM_LBUTTONUP, 0, MAKELPARAM(40, 0));
    EXPECT_EQ(GetCapture(), nullptr);
    // Pressed beside the text: not taken.
    Send(kLink, WM_LBUTTONDOWN, 0, MAKELPARAM(15, 0));
    EXPECT_EQ(GetCapture(), nullptr);
    EXPECT_FALSE(link.IsVisited());
    // Pressed and released on it: opened, the address one argument.
    Send(kLink, WM_LBUTTONDOWN, 0, MAKELPARAM(0, 0));
    Send(kLink, WM_LBUTTONUP, 0, MAKELPARAM(14, 0));
    EXPECT_EQ(viewer.Opened(), "https://www.example.org/a b\n");
    EXPECT_TRUE(link.IsVisited());

    // Gone with its window.
    DestroyWindow(dialog);
    // Keeps TearDown from destroying the same handle a second time.
    dialog = nullptr;
    EXPECT_EQ(link.m_hWnd, nullptr);
}

} // namespace
