/*
 * Tests the stamp text, the save dialog with its remembered settings and its save path, the link
 * control of its panel, and the opening of help topics. The dialog tests share a fixture that
 * points the configuration folder at a temporary one and answers the dialog from prepared values
 * instead of a terminal. Its Run() sets the answers, runs one dialog and lets it be destroyed;
 * since the dialog stores its settings on destruction, Setting() can look at them right
 * afterwards. The link test sends mouse and key messages to a control in a small host dialog and
 * counts the commands that reach the host.
 */
#include "ui/save_dialog.h"

#include "module/settings.h"
#include "platform/registry/registry.h"
#include "platform/ui/console.h"
#include "platform/ui/message_loop.h"
#include "platform/ui/window.h"
#include "ui/help_launcher.h"
#include "ui/zo_link_ctrl.h"

#include "tests/support/fake_viewer.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>


#include <clocale>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <regex>

namespace {

namespace fs = std::filesystem;
using testing_support::FakeViewer;
using testing_support::ScopedEnv;
using testing_support::TempDir;
using testing_support::WriteFileBytes;

// Takes the year and month as people write them and shifts them to the counting of std::tm, years
// from 1900 and months from 0: Moment(2004, 3, 27, ...) holds tm_year 104 and tm_mon 2. The
// weekday, the day of the year and the daylight flag stay zero, which does no harm as the stamp
// reads none of them.
std::tm Moment(int year, int month, int day, int hour, int minute, int second)
{
    std::tm moment {};
    moment.tm_year = year - 1900;
    moment.tm_mon = month - 1;
    moment.tm_mday = day;
    moment.tm_hour = hour;
    moment.tm_min = minute;
    moment.tm_sec = second;
    return moment;
}

// The blank and the brackets belong to the combined form, which is meant to follow a name
// directly; either part alone comes without them, and neither gives an empty text.
TEST(StampText, DateTimeOrBoth)
{
    struct Row {
        const char* comment;
        bool date, time;
        std::tm moment;
        std::string expected;
    };
    const Row rows[] = {
        {"both: a blank, then in brackets", true, true, Moment(2004, 3, 27, 14, 3, 5), " (27 March 2004, 14h 3m 5s)"},
        {"the date alone, bare", true, false, Moment(2004, 3, 27, 14, 3, 5), "27 March 2004"},
        {"the time alone, bare", false, true, Moment(2004, 3, 27, 14, 3, 5), "14h 3m 5s"},
        {"just after midnight: no leading zeros", false, true, Moment(2004, 3, 28, 0, 0, 7), "0h 0m 7s"},
        {"the first of a month", true, true, Moment(1999, 12, 1, 23, 59, 59), " (1 December 1999, 23h 59m 59s)"},
        {"neither", false, false, Moment(2004, 3, 27, 14, 3, 5), ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.comment);
        EXPECT_EQ(FormatStampText(row.date, row.time, &row.moment), row.expected);
    }
    // Without a local time: zeros for the date (and no month), -1 for the time.
    EXPECT_EQ(FormatStampText(true, true, nullptr), " (0  0, -1h -1m -1s)");
}

// Takes the month from strftime as well as from the stamp. Without the German text as proof, the
// English stamp would also pass if the locale had never taken effect.
TEST(StampText, MonthsAreEnglishInAnyLocale)
{
    // A German locale of the test's own, made from the system's sources.
    TempDir locales;
    // The exit status is not looked at: whether the locale's folder is there afterwards decides
    // between running and skipping the test.
    auto made = testing_support::RunProgram(
        "/usr/bin/localedef", {"-i", "de_DE", "-f", "UTF-8", (locales.Path() / "de_DE.UTF-8").string()});
    if (!fs::exists(locales.Path() / "de_DE.UTF-8"))
        GTEST_SKIP() << "no German locale could be made (the locales package): " << made.err;
    // Must be set before setlocale, which searches this folder for compiled locales. Being
    // declared after `locales`, it also ends before the folder does.
    ScopedEnv path("LOCPATH", locales.Path().string());
    ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr);
    std::tm moment = Moment(2004, 3, 27, 14, 3, 5);
    char month[64];
    std::strftime(month, sizeof month, "%B", &moment);
    const std::string german = month;
    const std::string stamp = FormatStampText(true, false, &moment);
    // The locale belongs to the whole process, so it goes back to "C" before the checks, once both
    // texts have been taken. Later tests then start from the usual locale even if a check here
    // fails.
    std::setlocale(LC_ALL, "C");
    EXPECT_EQ(german, "M\xC3\xA4rz");  // the locale is in force
    EXPECT_EQ(stamp, "27 March 2004");
}

// Gives each test an empty settings store and an empty folder to save into, so that what one test
// remembers cannot reach another.
class SaveDialogSettings : public testing::Test {
protected:
    // The answers are set through a free function, not on a dialog object, so they would outlast
    // the test unless emptied here.
    void TearDown() override
    {
        SetConsoleFileDialogAnswers({});
    }

    // Stores raw bytes under a type of the caller's choice, for values the dialog itself would not
    // write. The length comes from the string, so zeros inside it count. The ASSERT leaves just
    // this helper when it fails; the calling test goes on.
    void WriteSetting(const char* name, DWORD type, std::string bytes)
    {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, kSettingsKey, KEY_WRITE, &key, nullptr), ERROR_SUCCESS);
        RegSetValueEx(key, name, type, reinterpret_cast<const BYTE*>(bytes.data()), static_cast<DWORD>(bytes.size()));
        RegCloseKey(key);
    }

    // Tells a value as its type number, a colon and its raw bytes: a REG_BINARY holding one byte 1
    // reads "3:\x01". A missing key and an unreadable value give different words, so a failed
    // check shows which it was.
    std::string Setting(const char* name)
    {
        HKEY key = nullptr;
        if (RegOpenKeyEx(HKEY_CURRENT_USER, kSettingsKey, KEY_READ, &key) != ERROR_SUCCESS) return "no key";
        BYTE data[8] = {};
        DWORD type = 0, size = sizeof data;
        LONG found = RegQueryValueEx(key, name, &type, data, &size);
        RegCloseKey(key);
        if (found != ERROR_SUCCESS) return "none";
        return std::to_string(type) + ":" + std::string(reinterpret_cast<char*>(data), size);
    }

    // One save dialog: filled in as the request flow does, run with the
    // answers, asked for its path, destroyed.
    struct Outcome {
        INT_PTR result;
        std::string path;
        FileDialogEnd end;
    };
    // The returned values are taken while the dialog still exists; its destructor runs before the
    // caller goes on, so the settings are already written when the Outcome is looked at.
    Outcome Run(ConsoleFileDialogAnswers answers)
    {
        // Pairs of description and pattern, each ended by a zero, with an empty string closing the
        // list. Types count from 1, so the web page is type 1 and the archive is type 2, which the
        // rule below turns into ".mht". It is static because the dialog's record holds just a
        // pointer to it.
        static constexpr char filter[] = "Web Page, complete (*.htm;*.html)\0*.htm\0Web Archive, single file(*.mht)\0*.mht\0\0";
        SetConsoleFileDialogAnswers(std::move(answers));
        CSaveDialog dialog;
        dialog.m_ofn.lpstrFilter = filter;
        dialog.m_ofn.nFilterIndex = 1;
        std::strcpy(dialog.m_szFileName, "Untitled");
        // A rule of the test's own: what the dialog gives it, joined.
        dialog.SetSavePathRule([this](const std::string& chosen, DWORD type, const std::string& stamp) {
            // Leaves entries such as "<folder>/report|1|27 March 2004", which the tests take apart
            // at the bars. The extension is added by this rule, not by the dialog.
            ruleCalls.push_back(chosen + "|" + std::to_string(type) + "|" + stamp);
            return chosen + stamp + (type == 2 ? ".mht" : ".htm");
        });
        INT_PTR result = dialog.DoModal(nullptr);
        return Outcome {result, dialog.GetSavePath(), LastFileDialogEnd()};
    }

    // Places the name below the test's own folder. Each check pairs the label of a box with the
    // state it should get.
    ConsoleFileDialogAnswers Answers(const std::string& name, std::vector<std::pair<std::string, bool>> checks = {})
    {
        ConsoleFileDialogAnswers answers;
        answers.fileName = (dir.Path() / name).string();
        answers.checks = std::move(checks);
        return answers;
    }

    // The order of these members matters: configHome needs the path of `config`, and as members
    // are destroyed in reverse, the variable's scope ends before the folder goes.
    TempDir config;
    TempDir dir;
    ScopedEnv configHome {"XDG_CONFIG_HOME", config.Path().string()};
    testing_support::ScopedNullInput noTerminal;  // no terminal answers here
    // Grows with each call of the rule during a test and is not emptied by Run(), so a count has
    // to be checked before the next run.
    std::vector<std::string> ruleCalls;
};

// Follows the two flags through four dialogs in a row, each reading what the one before it stored.
// A dialog must be destroyed before the settings are compared, hence the inner blocks.
TEST_F(SaveDialogSettings, ReadAtTheStartWrittenAtTheEndChangedOnlyByAnAcceptedName)
{
    {
        CSaveDialog first;  // first use: nothing remembered
        EXPECT_FALSE(first.AddsDateStamp());
        EXPECT_FALSE(first.AddsTimeStamp());
        EXPECT_EQ(first.GetStampText(), "");
    }
    // The length is given because the stored byte is zero: made from the literal alone, the
    // expected string would end after the colon.
    EXPECT_EQ(Setting(kAddDateStampSetting), std::string("3:\0", 3));  // REG_BINARY, one byte
    EXPECT_EQ(Setting(kAddTimeStampSetting), std::string("3:\0", 3));

    auto both = Run(Answers("page", {{CSaveDialog::kDateStampText, true}, {CSaveDialog::kTimeStampText, true}}));
    EXPECT_EQ(both.result, IDOK);
    EXPECT_EQ(Setting(kAddDateStampSetting), "3:\x01");
    EXPECT_EQ(Setting(kAddTimeStampSetting), "3:\x01");
    {
        // This dialog is made but not run, so the checked boxes can come from the stored settings
        // alone. Its destructor writes the same values back.
        CSaveDialog next;
        EXPECT_TRUE(next.AddsDateStamp());
        EXPECT_TRUE(next.AddsTimeStamp());
    }

    // Boxes unchecked, then the name refused: the settings stay.
    const std::string taken = (dir.Path() / "taken.htm").string();
    // With both boxes unchecked the stamp is empty, so the rule turns "taken" into "taken.htm",
    // the very file made here. The dialog therefore has to ask, and without a terminal the answer
    // is a refusal.
    WriteFileBytes(taken, "the user's");
    auto refused = Run(Answers("taken", {{CSaveDialog::kDateStampText, false}, {CSaveDialog::kTimeStampText, false}}));
    EXPECT_EQ(refused.result, IDCANCEL);
    EXPECT_EQ(refused.end.refusal, FileDialogRefusal::ReplaceRefused);
    EXPECT_EQ(refused.end.detail, taken);  // asked about the path the save writes
    // The path is stored together with the acceptance, so a refused dialog has none to give.
    EXPECT_EQ(refused.path, "");
    EXPECT_EQ(Setting(kAddDateStampSetting), "3:\x01");
    EXPECT_EQ(Setting(kAddTimeStampSetting), "3:\x01");
}

TEST_F(SaveDialogSettings, ValuesOfAnotherSizeCountAsNotThere)
{
    // The first byte of this value is 1, so a reader that ignored the size would take the flag as
    // checked. The false below shows that the size is tested too.
    WriteSetting(kAddDateStampSetting, REG_DWORD, std::string("\x01\0\0\0", 4));
    WriteSetting(kAddTimeStampSetting, REG_BINARY, "\x02");
    CSaveDialog dialog;
    EXPECT_FALSE(dialog.AddsDateStamp());
    EXPECT_TRUE(dialog.AddsTimeStamp());  // any byte but 0 is checked
}

TEST_F(SaveDialogSettings, ThePathIsTheRequestsAndIsWhatTheDialogAsksAbout)
{
    // The rule hears the accepted name, the type and the stamp of that moment.
    auto dated = Run(Answers("report", {{CSaveDialog::kDateStampText, true}}));
    // Stops the test here on failure, as the lines below index the first entry of ruleCalls and
    // would otherwise read past its end.
    ASSERT_EQ(dated.result, IDOK);
    ASSERT_EQ(ruleCalls.size(), 1u);
    const std::string& call = ruleCalls[0];
    // The first bar ends the path and the last one begins the stamp, leaving the type between
    // them. This relies on the temporary folder's path having no bar in it.
    const std::string chosen = call.substr(0, call.find('|'));
    const std::string stamp = call.substr(call.rfind('|') + 1);
    EXPECT_EQ(chosen, (dir.Path() / "report").string());
    EXPECT_EQ(call.substr(chosen.size(), 3), "|1|");
    // The stamp comes from the current time, so its form is checked and not its value: day,
    // capitalised month and year, without brackets because the date stands alone.
    EXPECT_TRUE(std::regex_match(stamp, std::regex("\\d{1,2} [A-Z][a-z]+ \\d{4}"))) << stamp;
    EXPECT_EQ(dated.path, chosen + stamp + ".htm");
    // The box has to be unchecked explicitly: the accepted run above stored it as checked, and a
    // stamp would otherwise end up in the path.
    auto typed = Answers("page", {{CSaveDialog::kDateStampText, false}});
    typed.fileType = "mht";
    EXPECT_EQ(Run(typed).path, (dir.Path() / "page.mht").string());

    // The rule's path is what counts: a file of the name as typed is not
    // asked about, a folder at the rule's path is refused.
    WriteFileBytes(dir.Path() / "page", "the user's");
    fs::create_directory(dir.Path() / "folder.htm");
    // A file called "page" exists, but the rule makes the path "page.htm", which does not, so the
    // name is accepted without a question.
    EXPECT_EQ(Run(Answers("page", {{CSaveDialog::kDateStampText, false}})).result, IDOK);
    // No checks are given here; the run before stored the date box as unchecked, so the stamp is
    // empty and the path is exactly the folder's.
    auto folder = Run(Answers("folder"));
    EXPECT_EQ(folder.end.detail, (dir.Path() / "folder.htm").string() + " is a folder");

    // Without a rule the path is the name as accepted.
    SetConsoleFileDialogAnswers(Answers("plain", {{CSaveDialog::kDateStampText, true}}));
    // Made by hand because Run() would install a rule. The date box is checked, yet the path stays
    // "plain": the stamp reaches a path just through the rule.
    CSaveDialog bare;
    bare.m_ofn.lpstrFilter = "Web Page, complete (*.htm;*.html)\0*.htm\0\0";
    std::strcpy(bare.m_szFileName, "Untitled");
    ASSERT_EQ(bare.DoModal(nullptr), IDOK);
    EXPECT_EQ(bare.GetSavePath(), (dir.Path() / "plain").string());
}

// A dialog whose static control 219 is taken over by a panel link.
class LinkHost : public CDialogImpl {
public:
    // The template holds the one control under test, whose four-letter label sets the width the
    // click positions below are measured against.
    LinkHost() : CDialogImpl(DialogTemplate {"Panel", false, {{219, ControlKind::Static, "Help"}}}) {}
    std::vector<std::pair<WPARAM, LPARAM>> commands;

protected:
    // Records each command and reports it as handled. Messages other than the two named here
    // return false and are left to the default handling.
    BOOL ProcessWindowMessage(HWND, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override
    {
        if (message == WM_INITDIALOG) {
            result = 1;
            return true;
        }
        if (message != WM_COMMAND) return false;
        commands.emplace_back(wParam, lParam);
        result = 0;
        return true;
    }
};

TEST(ZoLinkCtrl, ActivationIsACommandToTheDialogAndNeverVisits)
{
    FakeViewer viewer;  // a desktop: were the link to open anything, it could
    LinkHost host;
    // Created without a modal loop, so the test can send messages itself and has to destroy the
    // window at the end.
    HWND dialog = host.Create(nullptr);
    HWND help = GetDlgItem(dialog, 219);
    CZoLinkCtrl link;
    ASSERT_TRUE(link.SubclassWindow(help));
    link.Init();
    link.SetLinkColor(CSaveDialog::kLinkColor);
    // The control's id in the low word, 0 as the notification in the high word, and the control's
    // window as lParam. CSaveDialog acts on its links just when that high word is 0.
    const std::pair<WPARAM, LPARAM> command {MAKEWPARAM(219, 0), reinterpret_cast<LPARAM>(help)};

    struct Row {
        const char* comment;
        std::vector<std::pair<UINT, LPARAM>> messages;
        std::size_t commands;  // how many the dialog has afterwards
    };
    // Positions 1 and 3 lie on the label "Help", 4 and 9 beside it; press and release must both
    // hit it. The counts are running totals over the rows, so a row without effect repeats the
    // number before it.
    const Row rows[] = {
        {"a click on its text", {{WM_LBUTTONDOWN, MAKELPARAM(1, 0)}, {WM_LBUTTONUP, MAKELPARAM(3, 0)}}, 1},
        {"down on it, up beside it", {{WM_LBUTTONDOWN, MAKELPARAM(1, 0)}, {WM_LBUTTONUP, MAKELPARAM(9, 0)}}, 1},
        {"down beside it, up on it", {{WM_LBUTTONDOWN, MAKELPARAM(4, 0)}, {WM_LBUTTONUP, MAKELPARAM(1, 0)}}, 1},
        {"Enter", {{WM_CHAR, '\r'}}, 2},
        {"Space", {{WM_CHAR, ' '}}, 3},
        {"another key", {{WM_CHAR, 'h'}}, 3},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.comment);
        // The second value of a pair is a character for WM_CHAR, which travels in wParam, and a
        // position for the mouse messages, which travels in lParam.
        for (const auto& [message, value] : row.messages)
            SendMessageA(help, message, message == WM_CHAR ? static_cast<WPARAM>(value) : 0,
                         message == WM_CHAR ? 0 : value);
        EXPECT_EQ(host.commands.size(), row.commands);
    }
    // Parentheses make three copies of the command. The click, Enter and Space are thus shown to
    // reach the dialog as the same message.
    const std::vector<std::pair<WPARAM, LPARAM>> expected(3, command);
    EXPECT_EQ(host.commands, expected);
    EXPECT_FALSE(link.IsVisited());
    // Done while `link` and `host` still exist, as both take part in handling the window's
    // messages.
    DestroyWindow(dialog);
}

// Covers the three ways LaunchHelp can end: the viewer opens the page, a message names the page
// because nothing could open it, or a message names a missing page.
TEST(HelpLauncher, OpensTheTopicWithAnArgumentVectorOrTellsWhereItIs)
{
    TempDir dir;
    const fs::path help = dir.Path() / "Program Files" / "help";
    fs::create_directories(help);
    WriteFileBytes(help / kSavedTopic, "<html></html>");
    {
        // The block ends the fake viewer's life before the display is taken away for the second
        // half.
        FakeViewer viewer;
        LaunchHelp(help.string(), kSavedTopic);
        EXPECT_EQ(viewer.Opened(), (help / kSavedTopic).string() + "\n");  // blanks and all, one argument
    }
    ScopedEnv noDisplay("DISPLAY", "");
    // Both messages are collected and compared as one text, so an extra message or a different
    // order would fail too.
    testing::internal::CaptureStderr();
    LaunchHelp(help.string(), kSavedTopic);
    LaunchHelp(help.string(), "missing.htm");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Pagestower: The help topic is " + (help / kSavedTopic).string() + "\n" +
                  "Pagestower: The help is not installed: " + (help / "missing.htm").string() + " is missing\n");

    // Comes last because the folder is process-wide and stays set afterwards; the calls above pass
    // their folder as an argument and do not depend on it.
    SetHelpFilePath(help.string());
    EXPECT_EQ(HelpFilePath(), help.string());
}

} // namespace
