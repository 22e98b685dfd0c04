// Everything a page loads, saved: the resources fixture site (every kind of
// file a page, its sheets and their imports name) saved complete from a
// loopback server, and the saved page loaded again from disk by the browser
// layer, which must find every file it loads in the companion folder.
#include "pipelines/complete_page_pipeline.h"

#include "platform/base/text.h"
#include "platform/html/address.h"
#include "platform/html/page_loader.h"
#include "platform/html/resource_state.h"
#include "platform/net/download_cache.h"
#include "tests/pipelines/complete_page_test_support.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_server.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>

namespace {

namespace fs = std::filesystem;
using namespace pipeline_testing;
using testing_support::ReadFileBytes;
using testing_support::ScopedEnv;
using testing_support::SourceDir;
using testing_support::TempDir;
using testing_support::TestServer;

const fs::path kSite = fs::path(SourceDir()) / "tests/fixtures/sites/resources";

class SavedResourcesTest : public ::testing::Test {
protected:
    SavedResourcesTest() { server_.ServeFolder("/", (kSite.parent_path()).string()); }
    void SetUp() override { net::DownloadCache::Instance().Clear(); }
    void TearDown() override { net::DownloadCache::Instance().Clear(); }

    // Saves the site's `page` to <dir>/page.htm.
    void Save(const std::string& page)
    {
        ASSERT_EQ(SaveCompletePage(LoadDocument(server_.Url("/resources/" + page)), dir_ / "page.htm"),
                  SaveOutcome::PageWritten);
    }

    std::string Saved(const std::string& name) const { return ReadFileBytes(folder_ / name); }

    // Every load the saved page makes when the browser layer opens it from
    // disk (its sheets' imports and files included), "address loaded" each.
    std::map<std::string, bool> LoadsOfTheSavedPage() const
    {
        net::DownloadCache::Instance().Clear();
        std::map<std::string, bool> loads;
        auto page = html::LoadPage(html::FileUrlOfPath(dir_ / "page.htm"));
        for (const html::ResourceState& record : page->LoadRecords()) loads[record.url] = record.loaded;
        return loads;
    }

    TestServer server_;
    TempDir configDir_;
    ScopedEnv config_ {"XDG_CONFIG_HOME", configDir_.Path().string()};
    TempDir dir_;
    fs::path folder_ = dir_.Path() / "page_files";
};

TEST_F(SavedResourcesTest, EveryFileThePageLoadsIsSavedWithTheBytesServed)
{
    Save("index.html");
    // Each file once, though sheets import each other in a loop, two sheets
    // import one, and the preloaded sheet is linked too.
    const std::map<std::string, std::string> served = {
        {"bg.png", "img/bg.png"}, {"block.png", "img/block.png"}, {"blocks.ttf", "fonts/blocks.ttf"},
        {"body.png", "img/body.png"}, {"captions.vtt", "media/captions.vtt"}, {"cell.png", "img/cell.png"},
        {"clip.webm", "media/clip.webm"}, {"drawing.svg", "img/drawing.svg"}, {"fallback.png", "img/fallback.png"},
        {"favicon.png", "img/favicon.png"}, {"go.png", "img/go.png"}, {"latin.png", "img/latin.png"},
        {"poster.png", "img/poster.png"}, {"preloaded.png", "img/preloaded.png"}, {"set1x.png", "img/set1x.png"},
        {"set2x.png", "img/set2x.png"}, {"sound.ogg", "media/sound.ogg"}, {"source.png", "img/source.png"},
        {"stripe.png", "img/stripe.png"}, {"svg-href.png", "img/svg-href.png"},
        {"svg-xlink.png", "img/svg-xlink.png"}, {"table.png", "img/table.png"}, {"theme.png", "img/theme.png"},
        {"tile.png", "img/tile.png"}, {"touch.png", "img/touch.png"}, {"wide.png", "img/wide.png"},
    };
    const std::set<std::string> sheets = {"block.css", "latin1.css", "preloaded.css", "site.css", "theme.css",
                                          "wide.css"};
    std::set<std::string> expected(sheets);
    for (const auto& [name, source] : served) expected.insert(name);
    const std::vector<std::string> files = FilesBelow(folder_);
    EXPECT_EQ(std::set<std::string>(files.begin(), files.end()), expected);
    EXPECT_EQ(files.size(), expected.size());
    for (const auto& [name, source] : served) {
        SCOPED_TRACE(name);
        EXPECT_EQ(Saved(name), ReadFileBytes(kSite / source));
    }
    for (const char* path : {"/resources/css/site.css", "/resources/css/block.css", "/resources/img/bg.png"}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(server_.Hits(path), 1);
    }
}

TEST_F(SavedResourcesTest, SavedPageAndSheetsLeadToTheLocalCopiesInTheirOwnEncodings)
{
    Save("index.html");
    // Opened from disk, the saved page loads every file from the folder.
    const std::map<std::string, bool> loads = LoadsOfTheSavedPage();
    EXPECT_GE(loads.size(), 32u);
    const std::string inFolder = html::FileUrlOfPath(folder_.string()) + "/";
    for (const auto& [address, loaded] : loads) {
        SCOPED_TRACE(address);
        EXPECT_EQ(address.rfind(inFolder, 0), 0u);
        EXPECT_TRUE(loaded);
    }

    // Sheets go back in their encodings, which they now declare themselves
    // where the server's header or the page's encoding told it before.
    EXPECT_EQ(Saved("latin1.css").rfind("@charset \"iso-8859-1\";\n.latin::before { content: \"caf\xE9\"; }", 0), 0u);
    EXPECT_EQ(Saved("site.css").rfind("@charset \"windows-1252\";@import url(\"./theme.css\");", 0), 0u);
    EXPECT_NE(Saved("site.css").find("na\xEFve"), std::string::npos);
    EXPECT_EQ(Saved("wide.css"), "\xFF\xFE" + ToUtf16LeBytes(L".wide { background: url(\"./wide.png\"); }\n"));
    // The page itself: every kind in place.
    const std::string html = ReadSavedHtml(dir_ / "page.htm");
    for (const char* expected :
         {"srcset=\"./page_files/set1x.png 1x, ./page_files/set2x.png 2x\"", "<source srcset=\"./page_files/source.png\"",
          "poster=\"./page_files/poster.png\"", "<track src=\"./page_files/captions.vtt\"",
          "<image xlink:href=\"./page_files/svg-xlink.png\"", "<td background=\"./page_files/cell.png\"",
          "style=\"background-image: url(&quot;./page_files/stripe.png&quot;)\"",
          "@import url(\"./page_files/block.css\");", "<link rel=\"preload\" href=\"./page_files/preloaded.css\""}) {
        EXPECT_NE(html.find(expected), std::string::npos) << expected;
    }
}

TEST_F(SavedResourcesTest, BadReferencesKeepTheirAddressesAndTheSaveGoesOn)
{
    Save("broken.html");
    const std::string site = server_.Url("/resources/");
    // Broken sheet syntax loses what it breaks and nothing else; what was
    // not saved keeps its full address.
    EXPECT_EQ(Saved("broken.css"),
              "p { background: url(\"./bg.png\") ;; } }\n{ url( broken q { background: url(\"unclosed\n"
              ".gone { background: url(../img/gone.png) }\n.ok { background: url(\"./tile.png\") }\n"
              ".m { background: url(\"" + site + "img/missing.png\") }\n@import \"late.css\";\n");
    const std::string html = ReadSavedHtml(dir_ / "page.htm");
    for (const std::string& expected :
         {std::string(".d { background: url(data:image/gif;base64,R0lGODlhAQABAAAAACw=); }"),
          std::string(".j { background: url(javascript:alert(1)); }"),
          std::string(".u { background: url(http://127.0.0.1:9/unreachable.png); }"),
          ".m { background: url(\"" + site + "img/missing.png\"); }",
          std::string(".t { background: url(\"./page_files/tile.png\"); }"),
          "style=\"list-style-image: url(&quot;" + server_.Url("/etc/passwd") + "&quot;)\"",
          "srcset=\"" + site + "img/missing.png 2x, ./page_files/bg.png 1x\""}) {
        EXPECT_NE(html.find(expected), std::string::npos) << expected;
    }
    // Nothing but what loaded, and nothing outside the folder.
    const std::vector<std::string> files = FilesBelow(folder_);
    EXPECT_EQ(std::set<std::string>(files.begin(), files.end()),
              (std::set<std::string> {"bg.png", "broken.css", "tile.png"}));
    std::set<std::string> beside;
    for (const auto& entry : fs::directory_iterator(dir_.Path())) beside.insert(entry.path().filename());
    EXPECT_EQ(beside, (std::set<std::string> {"page.htm", "page_files"}));
}

TEST_F(SavedResourcesTest, PreloadedModuleIsSavedAndLinked)
{
    Save("module.html");
    EXPECT_EQ(Saved("mod.js"), ReadFileBytes(kSite / "js/mod.js"));
    EXPECT_NE(ReadSavedHtml(dir_ / "page.htm").find("<link rel=\"modulepreload\" href=\"./page_files/mod.js\">"),
              std::string::npos);
}

} // namespace
