// file: resources in a complete-page save: read from disk for a page that is
// itself a local file, never for a page from the web.
#include "pipelines/complete_page_pipeline.h"
#include "tests/pipelines/complete_page_test_support.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_server.h"

#include <gtest/gtest.h>

namespace {

using namespace pipeline_testing;
using testing_support::TempDir;

std::string FixtureUrl(const std::string& path)
{
    return "file://" + testing_support::SourceDir() + "/tests/fixtures/sites/" + path;
}

// The factory returns a null pointer, so the save runs with no progress object.
SaveOutcome SaveQuietly(const std::string& url, const std::string& page)
{
    return SaveCompletePage(LoadDocument(url), page, [] { return std::unique_ptr<CSaveProgress>(); });
}

TEST(CompletePageFiles, LocalPageCopiesItsLocalResources)
{
    TempDir dir;
    const std::string page = dir / "local.htm";
    ASSERT_EQ(SaveQuietly(FixtureUrl("frames/index.html"), page), SaveOutcome::PageWritten);
    const auto files = FilesBelow(dir.Path() / "local_files");
    // The names carry no directory, so the frame pages and what they load must lie directly in the
    // one folder.
    for (const char* name : {"dot.gif", "pic.png", "site.css", "app.js", "left.htm", "inner.htm"}) {
        SCOPED_TRACE(name);
        EXPECT_NE(std::find(files.begin(), files.end(), name), files.end());
    }
    // left.htm lies in the folder itself, so its link to a neighbour is ./dot.gif, with no
    // local_files in front.
    const std::string left = ReadSavedHtml(dir.Path() / "local_files/left.htm");
    EXPECT_NE(left.find("src=\"./dot.gif\""), std::string::npos) << left;
}

TEST(CompletePageFiles, WebPageGetsNoCopyOfLocalFiles)
{
    testing_support::TestServer server;
    // /etc/passwd exists on an ordinary Linux system, so a copy made by mistake would show up in
    // the folder.
    server.Serve("/page.htm",
                 "<html><head><link rel=stylesheet href=\"file:///etc/hostname\">"
                 "<script src=\"file:///etc/passwd\"></script></head><body>x</body></html>");
    TempDir dir;
    const std::string page = dir / "web.htm";
    ASSERT_EQ(SaveQuietly(server.Url("/page.htm"), page), SaveOutcome::PageWritten);
    // A folder that was never made passes too, because FilesBelow then returns an empty list.
    EXPECT_TRUE(FilesBelow(dir.Path() / "web_files").empty());
    const std::string html = ReadSavedHtml(page);
    // The links stay in the saved page as they were written.
    EXPECT_NE(html.find("file:///etc/hostname"), std::string::npos) << html;
    EXPECT_NE(html.find("file:///etc/passwd"), std::string::npos) << html;
}

} // namespace
