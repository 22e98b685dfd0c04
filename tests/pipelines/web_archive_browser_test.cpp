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

// Most real addresses are longer than a header line, and many images come
// from addresses whose type says otherwise (show.php?id=7 serving a GIF as
// text/html): the archive is still the page.
TEST(WebArchiveInBrowser, LongAddressesAndSniffedImagesOpenAsTheLivePageShows)
{
    std::string whyNot, error;
    const auto browser = HeadlessChromium::Start(whyNot);
    if (!browser) GTEST_SKIP() << whyNot;
    const fs::path images = fs::path(SourceDir()) / "tests/fixtures/sites/images";
    const std::string folder = "/doc/libs/1_81_0/doc/html/poly_collection/reference-and-performance/";
    TempDir dir;
    const std::string archive = dir / "saved.mht", live = dir / "live.png", opened = dir / "archive.png";
    std::string page;
    {
        TestServer server;
        server.Serve(folder + "performance.html",
                     "<!DOCTYPE html><html><head><link rel=stylesheet href=\"../../../src/boostbook.css\"></head>"
                     "<body><h1>Performance</h1><img src=\"../../../images/insertion-performance-of-the-containers.png\""
                     " width=120 height=80> <img src=\"show.php?id=7\" width=60 height=60></body></html>");
        server.Serve("/doc/libs/1_81_0/doc/src/boostbook.css",
                     "body { background: #eef; font-family: sans-serif } h1 { border-bottom: 6px solid #c00 }", "text/css");
        server.Serve("/doc/libs/1_81_0/doc/images/insertion-performance-of-the-containers.png",
                     testing_support::ReadFileBytes(images / "pic.png"), "image/png");
        server.Serve(folder + "show.php", testing_support::ReadFileBytes(images / "dot.gif"), "text/html");
        page = server.Url(folder + "performance.html");
        ASSERT_GE(page.size(), 60u);
        ASSERT_TRUE(browser->Screenshot(page, live, HeadlessChromium::Network::kLoopback, error, 400, 300)) << error;
        auto saved = RunProgram(HostProgram(), {"save", page, "-o", archive, "--quiet"});
        ASSERT_EQ(saved.exitCode, 0) << saved.err;
    }
    const Archive parts = ReadArchive(archive);
    ASSERT_EQ(parts.parts.size(), 4u);
    EXPECT_EQ(parts.parts[0].location, page);
    EXPECT_EQ(parts.Find(page.substr(0, page.rfind('/') + 1) + "show.php?id=7")->mediaType, "image/gif");
    std::vector<std::string> requests;
    ASSERT_TRUE(browser->Screenshot("file://" + archive, opened, HeadlessChromium::Network::kBlocked, error, 400, 300,
                                    &requests))
        << error;
    EXPECT_EQ(requests, std::vector<std::string>());
    EXPECT_EQ(DifferingPixels(live, opened, error), 0)
        << error << " the archive does not look like the live page; see " << dir.Path();
}

} // namespace
