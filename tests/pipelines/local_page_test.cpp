// file: resources in a complete-page save: read from disk for a page that is
// itself a local file, never for a page from the web.
#include "pipelines/complete_page_pipeline.h"
#include "tests/pipelines/complete_page_test_support.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_server.h"

#include <gtest/gtest.h>

namespace {

using namespace pipeline_testing;
using testing_support::ReadFileBytes;
using testing_support::TempDir;
using testing_support::WriteFileBytes;

std::string FixtureUrl(const std::string& path)
{
    // The path follows the two slashes directly, so it must be absolute; otherwise its first
    // folder would be read as the host.
    return "file://" + testing_support::SourceDir() + "/tests/fixtures/sites/" + path;
}

SaveOutcome SaveQuietly(const std::string& url, const std::string& page)
{
    // The factory returns a null pointer, so the save gets no progress object from it.
    return SaveCompletePage(LoadDocument(url), page, [] { return std::unique_ptr<CSaveProgress>(); });
}

TEST(CompletePageFiles, LocalPageCopiesItsLocalResources)
{
    TempDir dir;
    const std::string page = dir / "local.htm";
    ASSERT_EQ(SaveQuietly(FixtureUrl("frames/index.html"), page), SaveOutcome::PageWritten);
    const auto files = FilesBelow(dir.Path() / "local_files");
    // Checks presence only, so further files in the folder do not fail the test. The names include
    // those of the frames' pages, which land beside the images and sheets.
    for (const char* name : {"dot.gif", "pic.png", "site.css", "app.js", "left.htm", "inner.htm"}) {
        SCOPED_TRACE(name);
        EXPECT_NE(std::find(files.begin(), files.end(), name), files.end());
    }
    // The frame's page lies inside local_files itself, so its link to the image is ./dot.gif,
    // without the folder name the main page's links need. A copy that ReadSavedHtml refuses is
    // empty and fails here too.
    const std::string left = ReadSavedHtml(dir.Path() / "local_files/left.htm");
    EXPECT_NE(left.find("src=\"./dot.gif\""), std::string::npos) << left;
}

TEST(CompletePageFiles, LocalResourcesAreTheFilesTheirLinksNameWithoutQueryOrFragment)
{
    // As a browser reads file: addresses: s.css?v=2 is s.css; a "#" the
    // file's name holds (written %23) stays part of it.
    TempDir site;
    WriteFileBytes(site / "s.css", "p { color: red }");
    WriteFileBytes(site / "a#b.css", "p { color: blue }");
    WriteFileBytes(site / "theme.css", "h1 { color: green }");
    WriteFileBytes(site / "i.gif", "GIF89a-image");
    WriteFileBytes(site / "page.html",
                   "<html><head><link rel=stylesheet href=\"s.css?v=2\"><link rel=stylesheet href=\"a%23b.css\">"
                   "<link rel=stylesheet href=\"theme.css?2022.1#top\"></head><body><img src=\"i.gif?x=1#f\">"
                   "</body></html>");
    TempDir dir;
    const std::string page = dir / "local.htm";
    ASSERT_EQ(SaveQuietly("file://" + (site / "page.html"), page), SaveOutcome::PageWritten);
    // The whole list is compared, so a copy under a name such as s.css?v=2, or a second copy of a
    // file, would fail.
    EXPECT_EQ(FilesBelow(dir.Path() / "local_files"),
              (std::vector<std::string> {"a#b.css", "i.gif", "s.css", "theme.css"}));
    EXPECT_EQ(ReadFileBytes(dir / "local_files/s.css"), "p { color: red }");
    EXPECT_EQ(ReadFileBytes(dir / "local_files/a#b.css"), "p { color: blue }");
    const std::string html = ReadSavedHtml(page);
    // The query goes and the fragment stays: theme.css?2022.1#top becomes
    // ./local_files/theme.css#top. The file a#b.css must be linked as a%23b.css, since a bare #
    // would start a fragment and the link would name a file called a.
    for (const char* link : {"href=\"./local_files/s.css\"", "href=\"./local_files/a%23b.css\"",
                             "href=\"./local_files/theme.css#top\"", "src=\"./local_files/i.gif#f\""}) {
        EXPECT_NE(html.find(link), std::string::npos) << link << " in " << html;
    }
}

TEST(CompletePageFiles, WebPageGetsNoCopyOfLocalFiles)
{
    testing_support::TestServer server;
    // Linux systems normally have /etc/passwd, so its absence from the copy comes from the save
    // leaving it out, not from a missing file.
    server.Serve("/page.htm",
                 "<html><head><link rel=stylesheet href=\"file:///etc/hostname\">"
                 "<script src=\"file:///etc/passwd\"></script></head><body>x</body></html>");
    TempDir dir;
    const std::string page = dir / "web.htm";
    ASSERT_EQ(SaveQuietly(server.Url("/page.htm"), page), SaveOutcome::PageWritten);
    // Holds both for an empty folder and for one that was never made, as FilesBelow returns no
    // names for either.
    EXPECT_TRUE(FilesBelow(dir.Path() / "web_files").empty());
    const std::string html = ReadSavedHtml(page);
    // The links keep their original file: addresses. Finding them also shows that the page was
    // written in readable form, which the empty folder alone would not.
    EXPECT_NE(html.find("file:///etc/hostname"), std::string::npos) << html;
    EXPECT_NE(html.find("file:///etc/passwd"), std::string::npos) << html;
}

} // namespace
