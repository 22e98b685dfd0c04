// Pages that scripts build, loaded by the live engine (headless Chromium)
// and saved as a complete page and as a web archive; each saved copy is
// opened from disk in headless Chromium with the network blocked and must
// show the live page's pixels, asking the network for nothing.
//
// With PAGESTOWER_MEASURE_ENGINES=1 the same pages are also saved with the
// scripts kept and by the built-in engine; those runs print how many pixels
// differ instead of failing (the figures of the engine's notes).
#include "pipelines/complete_page_pipeline.h"
#include "pipelines/web_archive_pipeline.h"
#include "platform/html/live_page_loader.h"
#include "platform/html/web_browser.h"
#include "tests/support/headless_chromium.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_server.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using testing_support::DifferingPixels;
using testing_support::HeadlessChromium;
using testing_support::SourceDir;
using testing_support::TempDir;
using testing_support::TestServer;

struct Variant {
    const char* name;
    html::Engine engine;
    bool scripts;
    bool judged;  // false: measured and printed, not asserted
};

const Variant kDefault {"Chromium", html::Engine::Chromium, false, true};

std::vector<Variant> Variants()
{
    std::vector<Variant> variants {kDefault};
    if (const char* measure = std::getenv("PAGESTOWER_MEASURE_ENGINES"); measure && *measure == '1') {
        variants.push_back({"ChromiumWithScripts", html::Engine::Chromium, true, false});
        variants.push_back({"Builtin", html::Engine::Builtin, true, false});
    }
    return variants;
}

struct LivePage {
    const char* name;
    const char* path;   // below the fixture sites, with its query
    int height = 768;   // of the window the pages are looked at in
    // A page without scripts that shows what `path` shows, whose archive
    // the archive is compared with: Chromium shows the controls of a form
    // in an archive as disabled ones. Null: the live page itself.
    const char* archiveLooksAs = nullptr;
};

void PrintTo(const Variant& variant, std::ostream* out) { *out << variant.name; }
void PrintTo(const LivePage& page, std::ostream* out) { *out << page.path; }

const LivePage kPages[] = {
    {"DocumentWrite", "/live/document_write.html"},
    {"ListFromInlineJson", "/live/inline_json.html"},
    {"ListFromFetchedJson", "/live/fetched_json.html"},
    {"InsertedScriptAndSheet", "/live/inserted.html"},
    // Below the fold of any usual window: the window here is tall enough
    // to show them, the live engine's load must make them load.
    {"LazyImages", "/live/lazy_images.html", 1900},
    {"FontFaceWebFont", "/live/font_face.html"},
    {"CustomElementWithShadowRoots", "/live/custom_element.html"},
    {"FormValuesSetByScript", "/live/form_values.html", 768, "/live/form_values_static.html"},
    {"CanvasChart", "/live/canvas_chart.html"},
    {"FrameAScriptBuilt", "/live/script_frame.html"},
    {"FrameOfAnotherSite", "/live/cross_origin_frame.html"},
    // Opened from disk the copy has no query: what the script built from
    // it must be in the copy.
    {"ResultsFromTheQuery", "/live/query_results.html?q=vallborg"},
};

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class LivePageInBrowser : public ::testing::TestWithParam<std::tuple<LivePage, Variant>> {
protected:
    static void SetUpTestSuite() { browser_ = HeadlessChromium::Start(whyNot_); }
    static void TearDownTestSuite() { browser_.reset(); }

    void SetUp() override
    {
        if (!browser_) GTEST_SKIP() << whyNot_;
        if (html::ChromiumProgram().empty()) GTEST_SKIP() << "no Chromium for the live engine";
    }

    // Pixels of `saved` (a file) that differ from the live screenshot;
    // fails when the copy asks the network for anything.
    long Differing(const std::string& saved, const std::string& live, const std::string& png, int height)
    {
        std::string error;
        std::vector<std::string> requests;
        if (!browser_->Screenshot("file://" + saved, png, HeadlessChromium::Network::kBlocked, error, 1024, height,
                                  &requests)) {
            ADD_FAILURE() << saved << ": " << error;
            return -1;
        }
        if (std::get<1>(GetParam()).judged) {
            EXPECT_EQ(requests, std::vector<std::string>()) << saved << " asks the network";
        }
        const long differing = DifferingPixels(live, png, error, png + ".diff.png");
        if (differing < 0) ADD_FAILURE() << error;
        return differing;
    }

    static inline std::unique_ptr<HeadlessChromium> browser_;
    static inline std::string whyNot_;
};

TEST_P(LivePageInBrowser, SavedCompleteAndAsAnArchiveLooksAsTheLivePage)
{
    const auto& [page, variant] = GetParam();
    TempDir dir;
    const std::string live = dir / "live.png", saved = dir / "saved.htm", archive = dir / "saved.mht";
    const std::string reference = dir / "reference.mht", archiveLive = dir / "archive-live.png";
    {
        TestServer server;
        const std::string sites = SourceDir() + "/tests/fixtures/sites";
        server.ServeFolder("/", sites);
        // The page of the frame from another site: the same server by
        // another name, which Chromium takes for another site (the frame
        // runs in a process of its own).
        const std::string cross = "/live/cross_origin_frame.html";
        server.Serve(cross, std::regex_replace(ReadFile(sites + cross + ".in"), std::regex("\\{\\{OTHER_ORIGIN\\}\\}"),
                                               "http://localhost:" + std::to_string(server.Port())));
        const std::string url = server.Url(page.path);
        std::string error;
        // Taken once the page's timers and fetches are done, however busy
        // the machine.
        ASSERT_TRUE(browser_->Screenshot(url, live, HeadlessChromium::Network::kLoopback, error, 1024, page.height,
                                         nullptr, {"--virtual-time-budget=5000"}))
            << error;

        auto shown = WebBrowser::Create();
        html::LoadOptions options;
        options.engine = variant.engine;
        options.scripts = variant.scripts;
        shown->Navigate(url, options);
        auto document = html::ShownDocument(*shown);
        ASSERT_TRUE(document);
        ASSERT_EQ(SaveCompletePage(document, saved), SaveOutcome::PageWritten);
        ASSERT_EQ(SaveWebArchive(document, archive), ArchiveOutcome::ArchiveWritten);
        if (page.archiveLooksAs) {
            ASSERT_EQ(SaveWebArchive(html::LoadDocument(server.Url(page.archiveLooksAs)), reference),
                      ArchiveOutcome::ArchiveWritten);
        }
    }
    std::string error;
    if (page.archiveLooksAs) {
        ASSERT_TRUE(browser_->Screenshot("file://" + reference, archiveLive, HeadlessChromium::Network::kBlocked,
                                         error, 1024, page.height))
            << error;
    }
    const long complete = Differing(saved, live, dir / "saved.png", page.height);
    const long archived = Differing(archive, page.archiveLooksAs ? archiveLive : live, dir / "archive.png", page.height);
    if (!variant.judged) {
        std::printf("MEASURED %s %s: complete page %ld, archive %ld pixels differ\n", page.name, variant.name,
                    complete, archived);
        return;
    }
    EXPECT_EQ(complete, 0) << "the saved page looks otherwise; see " << dir.Path();
    EXPECT_EQ(archived, 0) << "the archive looks otherwise; see " << dir.Path();
    if (complete != 0 || archived != 0) {
        const fs::path kept = fs::temp_directory_path() / ("pagestower-live-" + std::string(page.name));
        fs::remove_all(kept);
        fs::copy(dir.Path(), kept, fs::copy_options::recursive);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Pages, LivePageInBrowser, ::testing::Combine(::testing::ValuesIn(kPages), ::testing::ValuesIn(Variants())),
    [](const auto& info) { return std::string(std::get<0>(info.param).name) + std::get<1>(info.param).name; });

} // namespace
