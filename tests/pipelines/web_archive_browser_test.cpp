// Saved archives opened as a user opens them: from disk in headless
// Chromium, with the server gone and the network blocked, against the live
// page's screenshot.
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_server.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

namespace fs = std::filesystem;
using testing_support::HostProgram;
using testing_support::ReadFileBytes;
using testing_support::RunProgram;
using testing_support::SourceDir;
using testing_support::TempDir;
using testing_support::TestServer;

constexpr char kChromium[] = "/usr/bin/chromium";

// A screenshot of `address`; empty when Chromium could not make one.
std::string Screenshot(const std::string& address, const TempDir& dir, const std::string& name, bool offline)
{
    const std::string shot = dir / (name + ".png");
    std::vector<std::string> args = {"--headless", "--no-sandbox", "--disable-gpu", "--hide-scrollbars",
                                     "--window-size=800,600", "--user-data-dir=" + (dir / (name + "-profile")),
                                     "--screenshot=" + shot};
    // Nothing listens there: every request that is not a file fails.
    if (offline) args.push_back("--proxy-server=127.0.0.1:9");
    args.push_back(address);
    RunProgram(kChromium, args);
    return ReadFileBytes(shot);
}

TEST(WebArchiveInBrowser, OpensFromDiskWithTheServerStoppedAsTheLivePageShows)
{
    if (!fs::exists(kChromium)) GTEST_SKIP() << "Chromium is not installed (scripts/install-deps.sh installs it)";
    const std::string sites = fs::absolute(SourceDir() + "/tests/fixtures/sites").lexically_normal().string();
    // Images of three formats (one missing on the server); a frame set with
    // an inline frame inside a frame, each with images.
    for (const char* site : {"images", "frames"}) {
        SCOPED_TRACE(site);
        TempDir dir;
        const std::string archive = dir / "saved.mht";
        std::string live;
        {
            TestServer server;
            server.ServeFolder("/", sites);
            const std::string url = server.Url(std::string("/") + site + "/index.html");
            live = Screenshot(url, dir, "live", false);
            if (live.empty()) GTEST_SKIP() << "Chromium cannot start here";
            auto saved = RunProgram(HostProgram(), {"save", url, "-o", archive, "--quiet"});
            ASSERT_EQ(saved.exitCode, 0) << saved.err;
        }
        const std::string opened = Screenshot("file://" + archive, dir, "archive", true);
        ASSERT_FALSE(opened.empty());
        EXPECT_TRUE(opened == live) << "the archive does not look like the live page; see " << dir.Path();
    }
}

} // namespace
