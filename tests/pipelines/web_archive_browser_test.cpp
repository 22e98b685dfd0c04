// Saved archives opened as a user opens them: from disk in headless
// Chromium, with the server gone and the network blocked, against the live
// page's screenshot.
#include "tests/support/archive_reader.h"
#include "tests/support/headless_chromium.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_server.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

namespace fs = std::filesystem;
using testing_support::Archive;
using testing_support::DifferingPixels;
using testing_support::HeadlessChromium;
using testing_support::HostProgram;
using testing_support::ReadArchive;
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
    // an inline frame inside a frame, each with images; everything else a
    // page loads (imported sheets, fonts, srcset, posters, backgrounds...);
    // a page whose base address is relative.
    struct Site {
        const char* page;
        // Chromium draws no video poster in an archive (the poster is
        // there, as the parts show): that page's pixels are not compared.
        bool samePixels;
    };
    for (const Site& site : {Site {"images/index.html", true}, Site {"frames/index.html", true},
                             Site {"resources/index.html", false}, Site {"fidelity/based/page.html", true}}) {
        SCOPED_TRACE(site.page);
        TempDir dir;
        const std::string archive = dir / "saved.mht", live = dir / "live.png", opened = dir / "archive.png";
        std::vector<std::string> loaded;
        {
            TestServer server;
            server.ServeFolder("/", sites);
            const std::string url = server.Url(std::string("/") + site.page);
            ASSERT_TRUE(browser->Screenshot(url, live, HeadlessChromium::Network::kLoopback, error, 800, 600,
                                            &loaded))
                << error;
            auto saved = RunProgram(HostProgram(), {"save", url, "-o", archive, "--quiet"});
            ASSERT_EQ(saved.exitCode, 0) << saved.err;
        }
        std::vector<std::string> requests;
        ASSERT_TRUE(browser->Screenshot("file://" + archive, opened, HeadlessChromium::Network::kBlocked, error,
                                        800, 600, &requests))
            << error;
        // Everything it shows comes from the archive: each file the live
        // page loaded that the server had is a part.
        EXPECT_EQ(requests, std::vector<std::string>());
        const Archive parts = ReadArchive(archive);
        ASSERT_TRUE(parts.parsed);
        ASSERT_FALSE(loaded.empty());
        for (const std::string& address : loaded) {
            const std::string file = sites + address.substr(address.find('/', std::string("http://").size()));
            if (fs::is_regular_file(file)) {
                EXPECT_NE(parts.Find(address), nullptr) << address;
            }
        }
        if (site.samePixels) {
            EXPECT_EQ(DifferingPixels(live, opened, error), 0)
                << error << " the archive does not look like the live page; see " << dir.Path();
        }
    }
}

} // namespace
