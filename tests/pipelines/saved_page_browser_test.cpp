// Saved pages as a user sees them: each fixture page is saved complete,
// then the saved file is opened from disk in headless Chromium with the
// network blocked, and its screenshot must be the live page's, pixel for
// pixel.
#include "pipelines/complete_page_pipeline.h"

#include "tests/pipelines/complete_page_test_support.h"
#include "tests/support/headless_chromium.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_server.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace pipeline_testing;
using testing_support::BrowserFontEnvironment;
using testing_support::DifferingPixels;
using testing_support::HeadlessChromium;
using testing_support::ReadFileBytes;
using testing_support::SourceDir;
using testing_support::TempDir;
using testing_support::TestServer;

class SavedPageInBrowser : public ::testing::Test {
protected:
    static void SetUpTestSuite() { browser_ = HeadlessChromium::Start(whyNot_); }
    static void TearDownTestSuite() { browser_.reset(); }

    void SetUp() override
    {
        if (!browser_) GTEST_SKIP() << whyNot_;
    }

    static void ServeFixtures(TestServer& server)
    {
        server.ServeFolder("/", (fs::path(SourceDir()) / "tests/fixtures/sites").string());
    }

    // Saves the page at `path` (a fixture page, or what `serve` serves) and
    // compares the saved page's screenshot with the live one's.
    void ExpectSameAsLive(const std::string& path, const std::function<void(TestServer&)>& serve = ServeFixtures)
    {
        SCOPED_TRACE(path);
        TempDir dir;
        const std::string page = dir / "saved.htm";
        std::string live = dir / "live.png", saved = dir / "saved.png", error;
        {
            TestServer server;
            serve(server);
            ASSERT_TRUE(browser_->Screenshot(server.Url(path), live, HeadlessChromium::Network::kLoopback, error))
                << error;
            ASSERT_EQ(SaveCompletePage(LoadDocument(server.Url(path)), page), SaveOutcome::PageWritten);
        }
        // The server is gone and the network blocked: what shows comes
        // from the disk, and the page asks the network for nothing.
        std::vector<std::string> requests;
        ASSERT_TRUE(browser_->Screenshot("file://" + page, saved, HeadlessChromium::Network::kBlocked, error, 1024,
                                         768, &requests))
            << error;
        EXPECT_EQ(requests, std::vector<std::string>()) << "the saved page still asks the network";
        const long differing = DifferingPixels(live, saved, error, dir / "diff.png");
        ASSERT_GE(differing, 0) << error;
        EXPECT_EQ(differing, 0) << "the saved page renders differently; kept for a look: " << KeepForALook(dir);
    }

private:
    // Copies the screenshots and the saved page where they outlive the test.
    static std::string KeepForALook(const TempDir& dir)
    {
        const fs::path kept = fs::temp_directory_path() / ("pagestower-browser-" + std::to_string(::getpid()));
        fs::create_directories(kept);
        fs::copy(dir.Path(), kept, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
        return kept.string();
    }

    static inline std::unique_ptr<HeadlessChromium> browser_;
    static inline std::string whyNot_;
};

TEST_F(SavedPageInBrowser, DocumentationPageWithItsSheetAndText)
{
    ExpectSameAsLive("/fidelity/manual.html");
}

TEST_F(SavedPageInBrowser, PageWithABaseAddress)
{
    ExpectSameAsLive("/fidelity/based/page.html");
}

TEST_F(SavedPageInBrowser, FrameSetWithAnInlineFrame)
{
    ExpectSameAsLive("/frames/index.html");
}

// Every kind of file a page, its sheets and their imports name (but a
// preloaded module, which a browser loads over HTTP only).
TEST_F(SavedPageInBrowser, PageWithEveryKindOfResource)
{
    ExpectSameAsLive("/resources/index.html");
}

// Frames that show a PDF and a picture (from addresses that do not say
// so), and a sheet from an address without ".css": each saved as the file
// it is, so that the copy opened from disk shows them as the live page does.
TEST_F(SavedPageInBrowser, FramesOfOtherFilesAndASheetFromAScript)
{
    ExpectSameAsLive("/mixed/page.html", [](TestServer& server) {
        ServeFixtures(server);
        server.Serve("/mixed/page.html",
                     "<!DOCTYPE html><html><head><link rel=stylesheet href=\"style.php\"></head><body>"
                     "<p class=tinted>tinted by the sheet</p>"
                     "<iframe src=\"picture.php\" width=80 height=60></iframe>"
                     "<iframe src=\"document\" width=200 height=100></iframe></body></html>");
        server.Serve("/mixed/style.php", "body { background: rgb(20, 90, 160) } .tinted { color: rgb(250, 230, 10) }",
                     "text/css");
        server.Serve("/mixed/picture.php", ReadFileBytes(fs::path(SourceDir()) / "tests/fixtures/sites/images/pic.png"),
                     "image/png");
        server.Serve("/mixed/document", "%PDF-1.4\n1 0 obj<<>>endobj\ntrailer<<>>\n%%EOF\n", "application/pdf");
    });
}

// The browser sees the fonts of its own configuration and nothing else the
// machine has (here too fonts-dejavu-extra and fonts-urw-base35 may be
// installed), so that a page and its saved copy draw alike on any desktop.
TEST(BrowserFonts, AreTheSixFacesOfTheFixedConfigurationOnly)
{
    TempDir cache;
    testing_support::ProgramOptions options;
    options.environment = BrowserFontEnvironment(cache.Path().string());
    const auto listed = testing_support::RunOnPath("fc-list", {"--format", "%{file}\n"}, options);
    if (listed.exitCode == -1) GTEST_SKIP() << listed.err;
    std::vector<std::string> files;
    std::istringstream lines(listed.out);
    for (std::string line; std::getline(lines, line);) files.push_back(line);
    std::sort(files.begin(), files.end());
    const std::string folder = "/usr/share/fonts/truetype/dejavu/";
    EXPECT_EQ(files, (std::vector<std::string> {folder + "DejaVuSans-Bold.ttf", folder + "DejaVuSans.ttf",
                                                folder + "DejaVuSansMono-Bold.ttf", folder + "DejaVuSansMono.ttf",
                                                folder + "DejaVuSerif-Bold.ttf", folder + "DejaVuSerif.ttf"}));
}

} // namespace
