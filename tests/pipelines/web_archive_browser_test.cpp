// Saved archives opened as a user opens them: from disk in headless
// Chromium, with the server gone and the network blocked, against the live
// page's screenshot.
#include "tests/support/headless_chromium.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_server.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

namespace fs = std::filesystem;
using testing_support::DifferingPixels;
using testing_support::HeadlessChromium;
using testing_support::HostProgram;
using testing_support::RunProgram;
using testing_support::SourceDir;
using testing_support::TempDir;
using testing_support::TestServer;

TEST(WebArchiveInBrowser, OpensFromDiskWithTheServerStoppedAsTheLivePageShows)
{
    std::string whyNot, error;
    const auto browser = HeadlessChromium::Start(whyNot);
    if (!browser) GTEST_SKIP() << whyNot;
    const std::string sites = fs::absolute(SourceDir() + "/tests/fixtures/sites").lexically_normal().string();
    // Images of three formats (one missing on the server); a frame set with
    // an inline frame inside a frame, each with images.
    for (const char* site : {"images", "frames"}) {
        SCOPED_TRACE(site);
        TempDir dir;
        const std::string archive = dir / "saved.mht", live = dir / "live.png", opened = dir / "archive.png";
        {
            TestServer server;
            server.ServeFolder("/", sites);
            const std::string url = server.Url(std::string("/") + site + "/index.html");
            ASSERT_TRUE(browser->Screenshot(url, live, HeadlessChromium::Network::kLoopback, error, 800, 600))
                << error;
            auto saved = RunProgram(HostProgram(), {"save", url, "-o", archive, "--quiet"});
            ASSERT_EQ(saved.exitCode, 0) << saved.err;
        }
        ASSERT_TRUE(browser->Screenshot("file://" + archive, opened, HeadlessChromium::Network::kBlocked, error,
                                        800, 600))
            << error;
        EXPECT_EQ(DifferingPixels(live, opened, error), 0)
            << error << " the archive does not look like the live page; see " << dir.Path();
    }
}

} // namespace
