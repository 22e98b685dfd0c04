// The program with the live engine, as a user runs it: which engine loads
// the page, and that no Chromium outlives a save, a cancel or the program
// itself.
#include "platform/html/live_page_loader.h"
#include "tests/support/eventually.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_server.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using testing_support::HostProgram;
using testing_support::ProgramOptions;
using testing_support::ProgramResult;
using testing_support::RunProgram;
using testing_support::ProcessesNaming;
using testing_support::TempDir;
using testing_support::TestServer;

// Runs the real program against a local server, with settings and temporary files in folders of
// its own. TMPDIR points at temp_, so a browser started by a run is found by counting the
// processes that name that folder, apart from any other Chromium on the machine. The server's slow
// page holds a load open until a test has sent its signal through the whileRunning hook.
class LiveEngineCommand : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (html::ChromiumProgram().empty()) GTEST_SKIP() << "no Chromium: install the chromium package";
    }
    // Lets a slow-page response still in progress end before server_ is destroyed; otherwise it
    // would go on sending for as long as its client stayed connected.
    void TearDown() override { released_ = true; }

    ProgramResult Run(std::vector<std::string> args, std::vector<std::string> environment = {},
                      std::function<void(pid_t)> whileRunning = {})
    {
        ProgramOptions options;
        // The test's environment names the built-in engine: a run says
        // otherwise or names none.
        options.environment = std::move(environment);
        // The caller's entries stay ahead of these. The case that passes
        // PAGESTOWER_ENGINE=chromium counts on its earlier entry winning over the empty one added
        // here, so the order matters.
        options.environment.insert(options.environment.end(), {"XDG_CONFIG_HOME=" + config_.Path().string(),
                                                               "TMPDIR=" + temp_.Path().string(), "PAGESTOWER_ENGINE="});
        options.whileRunning = std::move(whileRunning);
        return RunProgram(HostProgram(), args, options);
    }

    // Sends `signal` once Chromium has asked for the slow page, and waits
    // for the browser to be gone; `gone` is how long that took.
    std::function<void(pid_t)> SignalWhileLoading(int signal, Clock::duration& gone)
    {
        // The hit count is taken when the callback is made, before the program starts. A second
        // run in the same test therefore waits for its own request and is not satisfied by that of
        // the run before. `gone` is held by reference and must outlive the run.
        return [this, signal, &gone, asked = server_.Hits("/slow.html")](pid_t program) {
            ASSERT_TRUE(testing_support::Eventually([&] { return server_.Hits("/slow.html") > asked; }));
            // Shows that the count does see the running browser; without this, the wait for zero
            // below could pass with nothing ever found.
            ASSERT_GT(ProcessesNaming(temp_.Path().string()), 0);
            const auto sent = Clock::now();
            kill(program, signal);
            EXPECT_TRUE(testing_support::Eventually([&] { return ProcessesNaming(temp_.Path().string()) == 0; }));
            gone = Clock::now() - sent;
        };
    }

    // Atomic because the server's handler reads it while the test's thread sets it. Declared
    // before server_, it is also destroyed after it, so the handler can't read a dead flag.
    std::atomic<bool> released_ {false};
    TempDir dir_;
    TempDir config_;
    TempDir temp_;
    TestServer server_ {[this](httplib::Server& s) {
        s.Get("/slow.html", [this](const httplib::Request&, httplib::Response& r) {
            // One byte goes out about every 100 ms, so the promised 100000 would take nearly three
            // hours and the page is still loading when the signal comes. The wait is cut into 10
            // ms steps to notice the release soon; returning false, on release or a failed write,
            // ends the response.
            r.set_content_provider(100000, "text/html", [this](size_t, size_t, httplib::DataSink& sink) {
                for (int i = 0; i < 10 && !released_; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
                return !released_ && sink.write(" ", 1);
            });
        });
    }};
};

TEST_F(LiveEngineCommand, NoChromiumOutlivesASaveACancelOrTheProgramKilled)
{
    server_.Serve("/page.html", "<p>a page</p>");
    const ProgramResult saved = Run({"save", server_.Url("/page.html"), "-o", dir_ / "page.htm", "--engine", "chromium"});
    EXPECT_EQ(saved.exitCode, 0) << saved.err;
    // Checked once, without waiting: the browser must be gone by the time the program has exited.
    EXPECT_EQ(ProcessesNaming(temp_.Path().string()), 0);

    // Ctrl-C while the page loads: the browser ends within half a second.
    Clock::duration gone {};
    const ProgramResult cancelled = Run({"save", server_.Url("/slow.html"), "-o", dir_ / "slow.htm", "--engine",
                                         "chromium"},
                                        {}, SignalWhileLoading(SIGINT, gone));
    // 130 is 128 plus SIGINT's number, 2: the program handles the signal and exits by itself,
    // where the killed run below reports a signal instead.
    EXPECT_EQ(cancelled.exitCode, 130);
    EXPECT_EQ(cancelled.err, "pagestower: loading cancelled; nothing was saved\n");
    EXPECT_LT(gone, std::chrono::milliseconds(500));
    EXPECT_FALSE(fs::exists(dir_ / "slow.htm"));

    // Killed outright, the program takes its browser along.
    const ProgramResult killed = Run({"save", server_.Url("/slow.html"), "-o", dir_ / "slow.htm", "--engine",
                                      "chromium"},
                                     {}, SignalWhileLoading(SIGKILL, gone));
    // SIGKILL can't be caught, so no handler of the program had a chance to end the browser.
    EXPECT_EQ(killed.signal, SIGKILL);
    // Its profile folder stays; the next run clears it away.
    EXPECT_EQ(Run({"save", server_.Url("/page.html"), "-o", dir_ / "again.htm", "--engine", "chromium"}).exitCode, 0);
    // Empty only if the last run removed the killed run's leftovers as well as its own files.
    EXPECT_TRUE(fs::is_empty(temp_.Path()));
}

TEST_F(LiveEngineCommand, TheEngineIsTheOptionsTheVariablesTheSettingsOrWhatIsInstalled)
{
    server_.Serve("/written.html", "<p id=p>served</p><script>document.getElementById('p').textContent = 'written'"
                                   "</script>");
    const std::string url = server_.Url("/written.html");
    std::ofstream(config_ / "pagestower/HKEY_CURRENT_USER.reg", std::ios::trunc);
    // Each call replaces the whole settings file, so no case inherits the engine of the one
    // before.
    const auto setting = [this](const std::string& engine) {
        fs::create_directories(config_.Path() / "pagestower");
        std::ofstream(config_ / "pagestower/HKEY_CURRENT_USER.reg")
            << "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Tarvolen\\Plugins\\Internet Explorer\\Pagestower]\n"
            << "\"Engine\"=\"" << engine << "\"\n";
    };
    // The page tells the engines apart: its script turns 'served' into 'written', so 'written'
    // means that Chromium ran it. The first rows set the sources against each other: with the
    // variable and the setting both naming chromium, the option's builtin still gives 'served'.
    const struct {
        const char* what;
        std::vector<std::string> args;
        std::vector<std::string> environment;
        const char* setting;
        int status;
        const char* written;  // what the document shows; null: it failed
        const char* says;
    } cases[] = {
        {"asked by option", {"--engine", "builtin"}, {"PAGESTOWER_ENGINE=chromium"}, "chromium", 0, "served", ""},
        {"asked by the variable", {}, {"PAGESTOWER_ENGINE=chromium"}, "builtin", 0, "written", ""},
        {"asked by the setting", {}, {}, "builtin", 0, "served", ""},
        {"Chromium where it is installed", {}, {}, "", 0, "written", ""},
        {"the built-in engine where it is not", {}, {"PAGESTOWER_CHROMIUM=/nonexistent/chromium"}, "", 0, "served",
         "pagestower: Chromium is not installed; the built-in engine loads the page, and runs none of its scripts\n"},
        {"Chromium asked for but missing", {"--engine", "chromium"}, {"PAGESTOWER_CHROMIUM=/nonexistent/chromium"}, "",
         1, nullptr, "pagestower: Chromium is not installed (--engine asks for it): install the chromium package, "
                     "set PAGESTOWER_CHROMIUM to its path, or give --engine builtin\n"},
        {"an unknown engine", {"--engine", "gecko"}, {}, "", 2, nullptr, "pagestower info: unknown engine 'gecko'"},
    };
    for (const auto& [what, args, environment, engine, status, written, says] : cases) {
        SCOPED_TRACE(what);
        setting(engine);
        std::vector<std::string> command {"info", url};
        command.insert(command.end(), args.begin(), args.end());
        const ProgramResult run = Run(command, environment);
        EXPECT_EQ(run.exitCode, status) << run.err;
        // Only the start of the error output is compared, so a row may give just the first words
        // of a longer message.
        EXPECT_EQ(run.err.substr(0, std::string(says).size()), says);
        if (written) {
            // The document comes out with its markup escaped, as in &gt;written&lt;/p. Matching
            // the brackets too keeps the quoted 'written' in the script's own text from counting.
            EXPECT_NE(run.out.find(std::string("&gt;") + written + "&lt;/p"), std::string::npos) << run.out;
        }
    }
    // Scripts stay with the built-in engine and go with Chromium, unless
    // asked otherwise.
    setting("");
    // The flag is true where scripts are kept, which shows as the absence of <scripts/> from the
    // output.
    for (const auto& [args, scripts] : std::vector<std::pair<std::vector<std::string>, bool>> {
             {{"--engine", "builtin"}, true},
             {{"--engine", "builtin", "--no-scripts"}, false},
             {{"--engine", "chromium"}, false},
             {{"--engine", "chromium", "--scripts"}, true}}) {
        std::vector<std::string> command {"info", url};
        command.insert(command.end(), args.begin(), args.end());
        const ProgramResult run = Run(command);
        EXPECT_EQ(run.out.find("<scripts/>") == std::string::npos, scripts) << args.back() << "\n" << run.out;
    }
}

} // namespace
