// The module's windows on a desktop, through `pagestower save` under a real
// X server with a window manager, driven by key and pointer events as a
// user drives them: the file chooser with its panel, the About box, the
// help, the replace question, the progress window and a message. Each
// window's screenshot is kept in <build>/tests/artifacts/desktop.
#include "module/settings.h"
#include "platform/registry/registry.h"
#include "tests/support/desktop_session.h"
#include "tests/support/eventually.h"
#include "tests/support/fake_viewer.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"
#include "tests/support/terminal_session.h"
#include "tests/support/test_server.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <filesystem>
#include <regex>
#include <thread>

namespace {

namespace fs = std::filesystem;
using testing_support::DesktopSession;
using testing_support::FakeViewer;
using testing_support::HostProgram;
using testing_support::ProgramOptions;
using testing_support::ProgramResult;
using testing_support::ReadFileBytes;
using testing_support::RunProgram;
using testing_support::ScopedEnv;
using testing_support::TempDir;
using testing_support::TerminalSession;
using testing_support::TestServer;
using testing_support::WriteFileBytes;

constexpr char kDialogTitle[] = "Save Web Page - Tarvolen Pagestower";
const std::string kStamps = R"( \(\d{1,2} [A-Z][a-z]+ \d{4}, \d{1,2}h \d{1,2}m \d{1,2}s\))";

// Where the file chooser's panel and type list are, from the corner of its
// window's inside (GTK 3's chooser on a 1280x800 screen, Debian's fonts):
// the panel's rows at the bottom left, the type list at the bottom right.
struct ChooserPlaces {
    int width, height;
    std::pair<int, int> DateStamp() const { return {18, height - 105}; }
    std::pair<int, int> TimeStamp() const { return {18, height - 70}; }
    std::pair<int, int> Help() const { return {260, height - 70}; }
    std::pair<int, int> About() const { return {310, height - 70}; }
    std::pair<int, int> Types() const { return {width - 141, height - 99}; }  // the wheel turns it
};

class DesktopWindows : public testing::Test {
protected:
    void SetUp() override
    {
        if (!desktop.Available()) GTEST_SKIP() << "no X server for the desktop's windows: " << desktop.Problem();
        server.Serve("/page.htm", "<html><head><title>Weather: today/tomorrow</title></head>"
                                  "<body><p>hello</p></body></html>");
    }

    // `pagestower save URL` on the desktop, in `out`, while `user` works
    // its windows.
    ProgramResult Save(const std::string& url, std::function<void()> user, std::vector<std::string> extra = {})
    {
        ProgramOptions options;
        options.environment = desktop.Environment();
        options.environment.push_back("XDG_CONFIG_HOME=" + config.Path().string());
        options.folder = out.Path().string();
        options.timeLimitSeconds = 40;
        options.whileRunning = [&](pid_t program) {
            user();
            // A window that never came: the program would wait for its user.
            if (HasFatalFailure()) kill(program, SIGTERM);
        };
        std::vector<std::string> args {"save", url};
        args.insert(args.end(), extra.begin(), extra.end());
        return RunProgram(HostProgram(), args, options);
    }

    ChooserPlaces Places(const std::string& chooser)
    {
        const auto geometry = desktop.Geometry(chooser);
        return {geometry.width, geometry.height};
    }

    void Click(const std::string& window, std::pair<int, int> at) { desktop.Click(window, at.first, at.second); }

    // A remembered setting's bytes; empty when there is none.
    std::string Setting(const char* key, const char* name)
    {
        HKEY handle = nullptr;
        if (RegOpenKeyEx(HKEY_CURRENT_USER, key, KEY_READ, &handle) != ERROR_SUCCESS) return "";
        BYTE data[512] = {};
        DWORD size = sizeof data;
        const LONG found = RegQueryValueEx(handle, name, nullptr, data, &size);
        RegCloseKey(handle);
        return found == ERROR_SUCCESS ? std::string(reinterpret_cast<char*>(data), size) : "";
    }

    // The one file in `out` whose name matches `pattern`; "" unless one does.
    std::string WrittenFile(const std::string& pattern)
    {
        std::string match;
        int count = 0;
        for (const auto& entry : fs::directory_iterator(out.Path()))
            if (std::regex_match(entry.path().filename().string(), std::regex(pattern))) {
                match = entry.path().filename().string();
                ++count;
            }
        return count == 1 ? match : "";
    }

    DesktopSession desktop;
    TestServer server;
    TempDir config;
    TempDir out;
    ScopedEnv configHome {"XDG_CONFIG_HOME", config.Path().string()};
};

TEST_F(DesktopWindows, TheSaveDialogIsTheDesktopsFileChooserWithItsPanel)
{
    FakeViewer viewer;
    std::string helpOpened;
    const ProgramResult saved = Save(server.Url("/page.htm"), [&] {
        const std::string chooser = desktop.WaitForWindow(kDialogTitle);
        ASSERT_NE(chooser, "");
        const ChooserPlaces places = Places(chooser);
        EXPECT_NE(desktop.Screenshot(chooser, "save-dialog"), "");

        // Help opens the topic in the desktop's viewer; About shows the box
        // over the chooser, and Escape closes it.
        Click(chooser, places.Help());
        helpOpened = viewer.Opened();
        Click(chooser, places.About());
        const std::string about = desktop.WaitForWindow("About");
        ASSERT_NE(about, "");
        desktop.Activate(about);
        EXPECT_NE(desktop.Screenshot(about, "about-box"), "");
        desktop.Keys({"Escape"});
        ASSERT_TRUE(desktop.WaitUntilClosed(about));

        // Both stamps, the web archive (the wheel over the type list), a
        // name of our own, Save.
        desktop.Activate(chooser);
        Click(chooser, places.DateStamp());
        Click(chooser, places.TimeStamp());
        desktop.ScrollDown(chooser, places.Types().first, places.Types().second);
        desktop.Keys({"alt+n", "ctrl+a"});
        desktop.Type("report");
        EXPECT_NE(desktop.Screenshot(chooser, "save-dialog-filled"), "");
        desktop.Keys({"Return"});
    });
    ASSERT_EQ(saved.exitCode, 0) << saved.err;
    EXPECT_NE(helpOpened.find("share/pagestower/saved.htm"), std::string::npos) << helpOpened;
    const std::string archive = WrittenFile("report" + kStamps + "\\.mht");
    ASSERT_NE(archive, "") << saved.out;
    EXPECT_NE(saved.out.find("saved " + (out / archive)), std::string::npos) << saved.out;
    EXPECT_NE(ReadFileBytes(out / archive).find("hello"), std::string::npos);

    // The choices are the settings both backends share: the terminal's
    // dialog opens with them, and a save answered from the command line
    // takes them.
    EXPECT_EQ(Setting(kSettingsKey, kAddDateStampSetting), "\x01");
    EXPECT_EQ(Setting(kSettingsKey, kAddTimeStampSetting), "\x01");
    EXPECT_EQ(Setting(kSettingsKey, "FilterIndex"), std::string("\x02\0\0\0", 4));
    {
        TerminalSession terminal(HostProgram(), {"save", server.Url("/page.htm")}, out.Path().string(),
                                 {"XDG_CONFIG_HOME=" + config.Path().string(), "DISPLAY=", "WAYLAND_DISPLAY="});
        ASSERT_TRUE(terminal.WaitFor("[x] Add time stamp to file name")) << terminal.Screen();
        EXPECT_NE(terminal.Screen().find("[x] Add date stamp to file name"), std::string::npos);
        EXPECT_NE(terminal.Screen().find("(*) Web Archive, single file(*.mht)"), std::string::npos);
        terminal.SendKeys({"Escape"});
        EXPECT_EQ(terminal.WaitForExit(), 130);
    }
    const ProgramResult again = RunProgram(HostProgram(), {"save", server.Url("/page.htm"), "-o", out / "again"});
    EXPECT_EQ(again.exitCode, 0) << again.err;
    EXPECT_NE(WrittenFile("again" + kStamps + "\\.mht"), "");

    // The next chooser opens in the folder saved into.
    EXPECT_EQ(Setting("Software\\Common Dialogs\\Save As", "LastFolder"), out.Path().string() + '\0');
}

TEST_F(DesktopWindows, TheReplaceQuestionConcernsTheFinalPathAndAnswersNoByDefault)
{
    WriteFileBytes(out / "exists.htm", "the user's own file");
    const ProgramResult cancelled = Save(server.Url("/page.htm"), [&] {
        const std::string chooser = desktop.WaitForWindow(kDialogTitle);
        ASSERT_NE(chooser, "");
        desktop.Activate(chooser);
        desktop.Keys({"ctrl+a"});
        desktop.Type("exists");
        desktop.Keys({"Return"});
        // The question names the path written, the extension added.
        const std::string question = desktop.WaitForWindow(kDialogTitle, {chooser});
        ASSERT_NE(question, "");
        desktop.Activate(question);
        EXPECT_NE(desktop.Screenshot(question, "replace-question"), "");
        desktop.Keys({"Return"});  // No
        EXPECT_TRUE(desktop.WaitUntilClosed(question));
        // The chooser stays for another name, or Cancel.
        EXPECT_NE(desktop.WaitForWindow(kDialogTitle), "");
        desktop.Activate(chooser);
        desktop.Keys({"Escape"});
    });
    EXPECT_EQ(cancelled.exitCode, 130);
    EXPECT_EQ(cancelled.err, "pagestower: save cancelled; nothing was saved\n");
    EXPECT_EQ(ReadFileBytes(out / "exists.htm"), "the user's own file");
}

TEST_F(DesktopWindows, TheProgressWindowCancelsTheSaveAndAFolderThatCannotBeMadeIsToldInAMessage)
{
    // A movie the browser does not load, which the save fetches: it comes a
    // byte at a time, so the save waits on it with its window shown.
    std::atomic<bool> released {false};
    TestServer slow([&](httplib::Server& s) {
        s.Get("/movie.swf", [&](const httplib::Request&, httplib::Response& r) {
            r.set_content_provider(100000, "application/x-shockwave-flash", [&](size_t, size_t, httplib::DataSink& sink) {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                return !released && sink.write("<", 1);
            });
        });
    });
    slow.Serve("/page.htm", "<html><head><title>slow</title></head><body>"
                            "<embed type='application/x-shockwave-flash' src=movie.swf></body></html>");
    WriteFileBytes(out / "slow.htm", "the earlier copy");
    // The Cancel button (which has the focus), then the close box.
    for (const char* cancel : {"Return", "alt+F4"}) {
        SCOPED_TRACE(cancel);
        const int asked = slow.Hits("/movie.swf");
        const ProgramResult cancelled = Save(slow.Url("/page.htm"), [&] {
            const std::string chooser = desktop.WaitForWindow(kDialogTitle);
            ASSERT_NE(chooser, "");
            desktop.Activate(chooser);
            desktop.Keys({"Return"});
            const std::string question = desktop.WaitForWindow(kDialogTitle, {chooser});
            ASSERT_NE(question, "");
            desktop.Activate(question);
            desktop.Keys({"alt+y"});  // replace it
            const std::string progress = desktop.WaitForWindow("Saving...");
            ASSERT_NE(progress, "");
            desktop.Activate(progress);
            testing_support::Eventually([&] { return slow.Hits("/movie.swf") > asked; });
            EXPECT_NE(desktop.Screenshot(progress, "progress-window"), "");
            desktop.Keys({cancel});
        });
        EXPECT_EQ(cancelled.exitCode, 130);
        // The movie never came whole: nothing went into the folder, which
        // is made only for a file.
        EXPECT_EQ(cancelled.err, "pagestower: save cancelled; nothing was saved\n");
        EXPECT_FALSE(fs::exists(out / "slow_files"));
        EXPECT_EQ(ReadFileBytes(out / "slow.htm"), "the earlier copy");
    }
    released = true;

    // A name the page file takes, but whose companion folder's name
    // ("_files" added) is longer than a file name may be.
    const std::string name(250, 'n');
    const ProgramResult refused = Save(server.Url("/page.htm"), [&] {
        const std::string chooser = desktop.WaitForWindow(kDialogTitle);
        ASSERT_NE(chooser, "");
        desktop.Activate(chooser);
        desktop.Keys({"ctrl+a"});
        desktop.Type(name);
        desktop.Keys({"Return"});
        const std::string message = desktop.WaitForWindow("Error");
        ASSERT_NE(message, "");
        desktop.Activate(message);
        EXPECT_NE(desktop.Screenshot(message, "folder-message"), "");
        desktop.Keys({"Return"});
    });
    EXPECT_EQ(refused.exitCode, 3);
    EXPECT_EQ(refused.err, "");
    EXPECT_FALSE(fs::exists(out / (name + ".htm")));
}

} // namespace
