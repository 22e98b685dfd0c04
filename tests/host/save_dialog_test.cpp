// The save dialog as a user meets it through `pagestower save`: on a real
// terminal (tmux), and answered from the command line without one.
#include "module/settings.h"
#include "module/version.h"
#include "platform/registry/registry.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"
#include "tests/support/terminal_session.h"
#include "tests/support/test_server.h"
#include "ui/save_dialog.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <optional>
#include <regex>
#include <sstream>
#include <thread>

namespace {

namespace fs = std::filesystem;
using testing_support::HostProgram;
using testing_support::ReadFileBytes;
using testing_support::RunProgram;
using testing_support::ScopedEnv;
using testing_support::TempDir;
using testing_support::TerminalSession;
using testing_support::TestServer;
using testing_support::WriteFileBytes;

// Checks the save dialog in two ways: through command line options with no terminal, and through
// keys and mouse clicks sent to a terminal session. After a run the tests compare the files in the
// output folder, the text on the screen and the stamp settings read back from the registry. Those
// settings carry over from one run to the next within a test, so the order of table rows and of
// terminal sessions matters. Stamped names hold the current date or time and are matched by
// pattern, or computed beforehand with StampText.
const char kDate[] = R"(\d{1,2} (January|February|March|April|May|June|July|August|September|October|November|December) \d{4})";
// Numbers may have one digit or two, as in "9h 5m 3s".
const char kTime[] = R"(\d{1,2}h \d{1,2}m \d{1,2}s)";

// The two environment settings are made in the test process itself, since Setting reads the
// registry there and has to see what the program stored. config stands above configHome because
// its path is read in that initialiser.
class SaveDialog : public testing::Test {
protected:
    void SetUp() override
    {
        // The title holds a colon and a slash on purpose: the terminal test checks how the
        // suggested file name replaces them.
        server.Serve("/page.htm",
                     "<html><head><title>Weather: today/tomorrow</title></head><body><p>hello</p></body></html>");
    }

    // A remembered stamp setting; nullopt when there is none.
    std::optional<bool> Setting(const char* name)
    {
        HKEY key = nullptr;
        if (RegOpenKeyEx(HKEY_CURRENT_USER, kSettingsKey, KEY_READ, &key) != ERROR_SUCCESS) return std::nullopt;
        // The buffer is one byte long. A longer stored value does not fit, so the query fails and
        // the setting counts as missing.
        BYTE value = 0;
        DWORD type = 0, size = 1;
        LONG found = RegQueryValueEx(key, name, &type, &value, &size);
        // Closed before the result is looked at, so that no return below leaves the key open.
        RegCloseKey(key);
        if (found != ERROR_SUCCESS) return std::nullopt;
        EXPECT_EQ(type, REG_BINARY);
        EXPECT_EQ(size, 1u);
        return value != 0;
    }

    // The names of the files written into `out`, one a line, sorted.
    std::string Written()
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(out.Path())) names.push_back(entry.path().filename().string());
        // A directory is listed in no fixed order. Sorting, and ending each name with a line
        // break, lets callers search the list for whole names.
        std::sort(names.begin(), names.end());
        std::string list;
        for (const auto& name : names) list += name + "\n";
        return list;
    }

    testing_support::ProgramResult Save(std::vector<std::string> args)
    {
        // Puts both words in front, so a row's arguments start with the first option after the
        // page's address.
        args.insert(args.begin(), {"save", server.Url("/page.htm")});
        return RunProgram(HostProgram(), args);
    }

    TestServer server;
    TempDir config;
    TempDir out;
    ScopedEnv configHome {"XDG_CONFIG_HOME", config.Path().string()};
    ScopedEnv noDesktop {"DISPLAY", ""};
};

TEST_F(SaveDialog, CommandLineAnswersAndRememberedStamps)
{
    struct Row {
        const char* comment;
        std::vector<std::string> args;
        std::string written;  // the page file's name, a pattern
        bool date, time;      // the settings afterwards
    };
    // The rows build on each other and must stay in this order. The second stores the date stamp,
    // the third gets it without asking, the fourth adds the time, the fifth drops the date and the
    // sixth the time. One stamp follows the name directly, while two are put in brackets after a
    // blank.
    const Row rows[] = {
        {"first use: no stamps", {"-o", out / "plain"}, "plain\\.htm", false, false},
        {"the date stamp asked for", {"-o", out / "dated", "--date-stamp"}, "dated" + std::string(kDate) + "\\.htm",
         true, false},
        {"no stamp option: the remembered one", {"-o", out / "again"}, "again" + std::string(kDate) + "\\.htm", true,
         false},
        {"both", {"-o", out / "both", "--time-stamp"},
         "both \\(" + std::string(kDate) + ", " + kTime + "\\)\\.htm", true, true},
        {"the time alone, before a typed extension", {"-o", out / "timed.html", "--no-date-stamp"},
         "timed" + std::string(kTime) + "\\.html", false, true},
        {"none again", {"-o", out / "last", "--no-time-stamp"}, "last\\.htm", false, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.comment);
        // Taken before the run so that the name matched afterwards can be shown to be new.
        std::string before = Written();
        auto run = Save(row.args);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.err, "");
        std::string after = Written();
        std::smatch match;
        // The line breaks around the pattern make it match a whole name. Group 2 is that name; the
        // month group inside kDate opens later and does not shift the number.
        ASSERT_TRUE(std::regex_search(after, match, std::regex("(^|\\n)(" + row.written + ")\\n"))) << after;
        EXPECT_EQ(before.find(match[2].str() + "\n"), std::string::npos);
        EXPECT_NE(run.out.find("saved " + (out / match[2].str())), std::string::npos) << run.out;
        // An empty optional does not equal false, so even the first row requires that the program
        // stored a value.
        EXPECT_EQ(Setting(kAddDateStampSetting), row.date);
        EXPECT_EQ(Setting(kAddTimeStampSetting), row.time);
    }
}

TEST_F(SaveDialog, AnswersThatDoNotGetThroughGiveOneLine)
{
    // The same function that the program's names are compared with supplies the date part, so the
    // file made here has the name a stamped save would pick.
    const std::string stamp = StampText(true, false, std::time(nullptr));
    const std::string existing = out / ("kept" + stamp + ".htm");
    WriteFileBytes(existing, "the user's own file");
    WriteFileBytes(out / "page.htm", "another file of the user's");
    fs::create_directory(out.Path() / "folder.htm");
    struct Row {
        const char* comment;
        std::vector<std::string> args;
        int status;
        std::string error;
    };
    const Row rows[] = {
        {"no name and no terminal", {}, 2,
         "pagestower save: no terminal to ask for the file name on; give -o FILE\n"},
        {"the stamped name exists", {"-o", out / "kept", "--date-stamp"}, 3,
         "pagestower: " + existing + " exists; give --overwrite to replace it\n"},
        {"a folder", {"-o", out / "folder.htm", "--overwrite"}, 3, "pagestower: " + (out / "folder.htm") + " is a folder\n"},
        {"an unknown type", {"-o", out / "x", "--type", "pdf"}, 2, "pagestower save: unknown type 'pdf' (htm or mht)\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.comment);
        auto run = Save(row.args);
        EXPECT_EQ(run.exitCode, row.status);
        // Compares the first line alone, as a usage error may print more. Without a line break the
        // length becomes npos + 1, which is 0, and the empty text fails.
        EXPECT_EQ(run.err.substr(0, run.err.find('\n') + 1), row.error);
    }
    // The checks below look for files by the stamp computed at the start, which no longer fits
    // once midnight has passed.
    if (StampText(true, false, std::time(nullptr)) != stamp) GTEST_SKIP() << "the date changed meanwhile";
    EXPECT_EQ(ReadFileBytes(existing), "the user's own file");
    // Refused, the check box's answer was not taken.
    EXPECT_EQ(Setting(kAddDateStampSetting), false);

    // The question concerns the stamped name: page.htm is not what is written.
    auto stamped = Save({"-o", out / "page.htm", "--date-stamp"});
    EXPECT_EQ(stamped.exitCode, 0) << stamped.err;
    EXPECT_EQ(ReadFileBytes(out / "page.htm"), "another file of the user's");
    // No --overwrite was needed although page.htm exists, because the stamped name was free.
    EXPECT_TRUE(fs::exists(out / ("page" + stamp + ".htm")));

    // This run gives no stamp option. The save before it succeeded and stored the date stamp, so
    // "kept" becomes the stamped name that was refused earlier.
    auto replaced = Save({"-o", out / "kept", "--overwrite"});
    EXPECT_EQ(replaced.exitCode, 0) << replaced.err;
    // "hello" is in the served page only, so it shows that the user's text was replaced.
    EXPECT_NE(ReadFileBytes(existing).find("hello"), std::string::npos);
}

TEST_F(SaveDialog, AboutIsPrintedWithoutATerminal)
{
    auto run = RunProgram(HostProgram(), {"about"});
    ProductVersion version = PagestowerProductVersion();
    std::ostringstream expected;
    expected << "About\nTarvolen Pagestower\nVersion " << version.major << "." << version.minor << "."
             << version.patch << "." << version.tweak << "\n\nwww.tarvolen.example\n";
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, expected.str());
    EXPECT_EQ(run.err, "");
}

// Where the screen shows `text`: its 1-based column and row, for a click.
std::pair<int, int> Cell(const std::string& screen, const std::string& text)
{
    // The text must be on the screen already, so callers wait for it first. For "x" in "ab\ncd x",
    // at is 6 and start is 3: column 6 - 3 + 1 = 4, and one line break before start gives row 2.
    std::size_t at = screen.find(text);
    std::size_t start = screen.rfind('\n', at);
    start = start == std::string::npos ? 0 : start + 1;
    int row = static_cast<int>(std::count(screen.begin(), screen.begin() + static_cast<long>(start), '\n'));
    return {static_cast<int>(at - start) + 1, row + 1};
}

std::string Click(std::pair<int, int> cell)
{
    std::string at = std::to_string(cell.first) + ";" + std::to_string(cell.second);
    // Two mouse reports in the terminal's SGR form for button 0, the left one: the final M is the
    // press and the final m the release.
    return "\x1b[<0;" + at + "M\x1b[<0;" + at + "m";
}

TEST_F(SaveDialog, OnATerminal)
{
    const std::vector<std::string> args {"save", server.Url("/page.htm")};
    // Names the same settings folder as the fixture, so Setting reads what the dialog stored.
    const std::vector<std::string> environment {"XDG_CONFIG_HOME=" + config.Path().string(), "DISPLAY="};
    {
        TerminalSession terminal(HostProgram(), args, out.Path().string(), environment);
        // The program draws in its own time, so each step waits for its text before reading the
        // screen or sending keys.
        ASSERT_TRUE(terminal.WaitFor("Save Web Page - Tarvolen Pagestower")) << terminal.Screen();
        std::string screen = terminal.Screen();
        EXPECT_TRUE(std::regex_search(screen, std::regex("Save in: +" + out.Path().string() + " *\n"))) << screen;
        // The title's colon became a blank, which with the one after it makes two, and the slash
        // became a hyphen.
        EXPECT_TRUE(std::regex_search(screen, std::regex("File name: +Weather  today-tomorrow *\n"))) << screen;
        EXPECT_NE(screen.find("(*) Web Page, complete (*.htm;*.html)"), std::string::npos);
        EXPECT_NE(screen.find("[ ] Add date stamp to file name"), std::string::npos);
        EXPECT_NE(screen.find("[ ] Add time stamp to file name"), std::string::npos);
        // The links in their own colour, RGB(43, 106, 168).
        EXPECT_NE(terminal.Screen(true).find("38;2;43;106;168mHelp"), std::string::npos);

        // About, from its link: name, file types, date, time, Help, About.
        terminal.SendKeys({"Tab", "Tab", "Tab", "Tab", "Tab", "Enter"});
        // The dialog's own title names the product too: the box is there
        // once its version line is.
        ASSERT_TRUE(terminal.WaitFor("Version")) << terminal.Screen();
        EXPECT_NE(terminal.Screen().find("Tarvolen Pagestower"), std::string::npos);
        terminal.SendKeys({"Escape"});
        // Closing the box leaves the focus on the About link, so a single step back reaches Help.
        ASSERT_TRUE(terminal.WaitFor("File name:"));
        // Help, by Space on its link: no desktop here, so its place is told.
        terminal.SendKeys({"BTab", "Space"});
        ASSERT_TRUE(terminal.WaitFor("The help topic is ")) << terminal.Screen();
        EXPECT_NE(terminal.Screen().find("share/pagestower/saved.htm"), std::string::npos);
        terminal.SendKeys({"Enter"});
        ASSERT_TRUE(terminal.WaitFor("File name:"));

        // A name of our own, the date stamp checked, saved.
        terminal.SendKeys({"BTab", "BTab", "BTab", "BTab", "C-e", "C-u"});
        // Four steps back from Help pass time, date and file types to reach the name. C-e and C-u
        // then go to its end and delete back to its start, so nothing of the suggested name is
        // left.
        terminal.Type("report");
        terminal.SendKeys({"Tab", "Tab", "Space"});
        // Waits until the box shows its mark, so that Enter is not sent before the change is in.
        ASSERT_TRUE(terminal.WaitFor("[x] Add date stamp to file name")) << terminal.Screen();
        terminal.SendKeys({"Enter"});
        EXPECT_EQ(terminal.WaitForExit(), 0) << terminal.Screen();
        // Stops at "report" because the date follows it in the printed name.
        EXPECT_NE(terminal.Screen().find("saved " + (out / "report")), std::string::npos) << terminal.Screen();
    }
    EXPECT_TRUE(std::regex_search(Written(), std::regex("(^|\\n)report" + std::string(kDate) + "\\.htm\\n"))) << Written();
    EXPECT_EQ(Setting(kAddDateStampSetting), true);

    {
        // Remembered from the last run; a change that is cancelled is not.
        TerminalSession terminal(HostProgram(), args, out.Path().string(), environment);
        ASSERT_TRUE(terminal.WaitFor("[x] Add date stamp to file name")) << terminal.Screen();
        terminal.SendKeys({"Tab", "Tab", "Space"});
        ASSERT_TRUE(terminal.WaitFor("[ ] Add date stamp to file name"));
        terminal.SendKeys({"Escape"});
        // The same status as a save interrupted by SIGINT.
        EXPECT_EQ(terminal.WaitForExit(), 130);
        EXPECT_NE(terminal.Screen().find("pagestower: save cancelled; nothing was saved"), std::string::npos)
            << terminal.Screen();
    }
    EXPECT_EQ(Setting(kAddDateStampSetting), true);

    // This name has no stamp. The remembered date stamp has to be unchecked first, or the dialog
    // would look for another name and ask nothing.
    WriteFileBytes(out / "exists.htm", "the user's own file");
    {
        // The mouse unchecks the box; the name of an existing file is asked about.
        TerminalSession terminal(HostProgram(), args, out.Path().string(), environment);
        ASSERT_TRUE(terminal.WaitFor("[x] Add date stamp to file name"));
        // Cell gives the position of the opening bracket, so the click lands on the box itself.
        terminal.Type(Click(Cell(terminal.Screen(), "[x] Add date stamp")));
        ASSERT_TRUE(terminal.WaitFor("[ ] Add date stamp to file name")) << terminal.Screen();
        terminal.SendKeys({"BTab", "BTab", "C-e", "C-u"});  // the click took the focus to the box
        terminal.Type("exists");
        terminal.SendKeys({"Enter"});
        ASSERT_TRUE(terminal.WaitFor("exists.htm already exists.")) << terminal.Screen();
        EXPECT_NE(terminal.Screen().find("Do you want to replace it?"), std::string::npos);
        terminal.SendKeys({"n"});
        ASSERT_TRUE(terminal.WaitFor("File name:"));
        terminal.SendKeys({"Escape"});
        EXPECT_EQ(terminal.WaitForExit(), 130);
    }
    EXPECT_EQ(ReadFileBytes(out / "exists.htm"), "the user's own file");
    // The mouse did uncheck the box, but this run was cancelled and the stored answer stays.
    EXPECT_EQ(Setting(kAddDateStampSetting), true);
}

TEST_F(SaveDialog, TheReplaceQuestionAnswersNoToEnter)
{
    WriteFileBytes(out / "exists.htm", "the user's own file");
    const std::vector<std::string> environment {"XDG_CONFIG_HOME=" + config.Path().string(), "DISPLAY="};
    TerminalSession terminal(HostProgram(), {"save", server.Url("/page.htm")}, out.Path().string(), environment);
    ASSERT_TRUE(terminal.WaitFor("File name:")) << terminal.Screen();
    terminal.SendKeys({"C-e", "C-u"});
    terminal.Type("exists");
    terminal.SendKeys({"Enter"});
    ASSERT_TRUE(terminal.WaitFor("Do you want to replace it?")) << terminal.Screen();
    // Enter alone keeps the file and goes back to the dialog.
    terminal.SendKeys({"Enter"});
    ASSERT_TRUE(terminal.WaitFor("Save as type:")) << terminal.Screen();
    EXPECT_EQ(ReadFileBytes(out / "exists.htm"), "the user's own file");
    // Yes replaces it.
    terminal.SendKeys({"Enter"});
    // The dialog kept the typed name, so Enter alone raises the question again.
    ASSERT_TRUE(terminal.WaitFor("Do you want to replace it?")) << terminal.Screen();
    terminal.SendKeys({"y"});
    EXPECT_EQ(terminal.WaitForExit(), 0) << terminal.Screen();
    EXPECT_NE(ReadFileBytes(out / "exists.htm").find("hello"), std::string::npos);
}

TEST_F(SaveDialog, AsksOnTheTerminalWhenTheOutputGoesToAPipe)
{
    // Standard output and error both into a pipe, as "| tee log" with
    // "2>&1": the dialog is drawn on the controlling terminal all the same.
    const std::string command = "'" + HostProgram() + "' save '" + server.Url("/page.htm") + "' 2>&1 | cat > log";
    const std::vector<std::string> environment {"XDG_CONFIG_HOME=" + config.Path().string(), "DISPLAY="};
    // The shell runs in the output folder, which is where the relative name "log" ends up.
    TerminalSession terminal("/bin/sh", {"-c", command}, out.Path().string(), environment);
    ASSERT_TRUE(terminal.WaitFor("File name:")) << terminal.Screen();
    terminal.SendKeys({"C-e", "C-u"});
    terminal.Type("piped");
    terminal.SendKeys({"Enter"});
    // This is the status of cat, the last command of the pipeline. The log's text is what shows
    // that the save succeeded.
    EXPECT_EQ(terminal.WaitForExit(), 0) << terminal.Screen();
    // The whole log is compared, so anything of the dialog drawn into the pipe would fail here.
    EXPECT_EQ(ReadFileBytes(out / "log"), "saved " + (out / "piped.htm") + "\n");
}

TEST_F(SaveDialog, TheLoadingLineShowsTheShareOnceTheSizesAreKnown)
{
    // An image of announced size that comes slowly, a kilobyte at a time.
    std::atomic<bool> stop {false};
    // The handlers use stop by reference, so it is declared above the server and outlives it.
    TestServer slow([&](httplib::Server& s) {
        s.Get("/big.gif", [&](const httplib::Request&, httplib::Response& response) {
            // The length given here announces the size to the program, which needs it to work out
            // a percentage.
            response.set_content_provider(400 * 1024, "image/gif", [&](size_t offset, size_t, httplib::DataSink& sink) {
                // The first 100 KB take about a tenth of a second, so there is soon a share to
                // show. The other 300 chunks at 50 ms take some 15 seconds, which leaves time to
                // read the line and cancel.
                std::this_thread::sleep_for(std::chrono::milliseconds(offset < 100 * 1024 ? 1 : 50));
                const std::string chunk(1024, 'x');
                // Returning false ends the transfer, either when the test is done or when a write
                // fails.
                return !stop && sink.write(chunk.data(), chunk.size());
            });
        });
    });
    slow.Serve("/page.htm", "<html><body><img src=big.gif></body></html>");
    const std::vector<std::string> environment {"XDG_CONFIG_HOME=" + config.Path().string(), "DISPLAY="};
    {
        TerminalSession terminal(HostProgram(), {"save", slow.Url("/page.htm"), "-o", out / "big"}, out.Path().string(),
                                 environment);
        // "%)" appears once a share is shown. The page itself is then the one finished file and
        // the image the second.
        ASSERT_TRUE(terminal.WaitFor("%)")) << terminal.Screen();
        EXPECT_TRUE(std::regex_search(terminal.Screen(), std::regex(R"(Loading the page: 1 of 2 files, \d+ KB \(\d+%\))")))
            << terminal.Screen();
        terminal.SendKeys({"Escape"});
        EXPECT_EQ(terminal.WaitForExit(), 130) << terminal.Screen();
    }
    // Lets a handler that is still sending give up at its next chunk, so the server need not wait
    // for the rest of the image.
    stop = true;
}

} // namespace
