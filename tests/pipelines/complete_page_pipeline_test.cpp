#include "pipelines/complete_page_pipeline.h"

#include "platform/ui/message_loop.h"
#include "platform/ui/window.h"
#include "tests/pipelines/complete_page_test_support.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_server.h"
#include "ui/saving_progress_dialog.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <set>
#include <thread>

namespace {

namespace fs = std::filesystem;
using namespace pipeline_testing;
using testing_support::ReadFileBytes;
using testing_support::SourceDir;
using testing_support::TempDir;
using testing_support::TestServer;
using testing_support::WriteFileBytes;

std::string SampleFile(const std::string& name)
{
    return ReadFileBytes(fs::path(SourceDir()) / "examples/sample" / name);
}

// Two different pictures that share the name logo.gif. Their differing bytes let a test tell which
// of them a saved file really holds.
const std::string kBlueGif = SampleFile("images/logo.gif");
const std::string kRedGif = SampleFile("news/images/logo.gif");

// A page without frames: an image shown twice, a style sheet, a script, a
// relative anchor and form.
void ServePlainPage(TestServer& server)
{
    // about.htm and find.php are linked but not served, because the save should only rewrite their
    // addresses and not fetch them.
    server.Serve("/site/page.htm",
                 "<html><head><title>Plain</title>"
                 "<link rel=\"stylesheet\" href=\"css/site.css\">"
                 "<script src=\"js/app.js\"></script></head>"
                 "<body><img src=\"img/logo.gif\"><img src=\"img/logo.gif\">"
                 "<a href=\"about.htm\">about</a>"
                 "<form action=\"find.php\"><input name=\"q\"></form></body></html>");
    server.Serve("/site/css/site.css", "body { color: navy }", "text/css");
    server.Serve("/site/js/app.js", "var x = 1;", "application/javascript");
    server.Serve("/site/img/logo.gif", kBlueGif, "image/gif");
}

// A frame set of two frames, the second holding an inline frame.
void ServeFramedPage(TestServer& server)
{
    server.Serve("/site/frames.htm",
                 "<html><head><title>Framed</title></head>"
                 "<frameset cols=\"50%,50%\"><frame src=\"left.htm\"><frame src=\"right.htm\"></frameset></html>");
    // Both this page and deep/inner.htm refer to "img/logo.gif", but from different folders, so
    // the same text leads to two addresses and two different pictures.
    server.Serve("/site/left.htm", "<html><body><p>left</p><img src=\"img/logo.gif\"></body></html>");
    server.Serve("/site/right.htm",
                 "<html><body><p>right</p><iframe src=\"deep/inner.htm\"></iframe></body></html>");
    server.Serve("/site/deep/inner.htm", "<html><body><p>inner</p><img src=\"img/logo.gif\"></body></html>");
    server.Serve("/site/img/logo.gif", kBlueGif, "image/gif");
    server.Serve("/site/deep/img/logo.gif", kRedGif, "image/gif");
}

// The file a saved link leads to, or "" when it is not a local one.
fs::path Target(const fs::path& page, const std::string& link)
{
    // A colon marks a link with a scheme, such as http:, as not local. Anything else is taken
    // relative to the folder of the document holding it: "logo.gif" in /t/framed_files/left.htm
    // gives /t/framed_files/logo.gif.
    if (link.find(':') != std::string::npos || link.empty()) return {};
    return (page.parent_path() / link).lexically_normal();
}

// Progress that stops the run at one report, recording what it was told.
class ScriptedProgress : public CSaveProgress {
public:
    // The pipeline owns the progress object, so the results go to variables of the test, which
    // must outlive the save. A stopAt of 0 never stops the run.
    ScriptedProgress(int stopAt, std::vector<int>& seen, int& closes) : stopAt_(stopAt), seen_(seen), closes_(closes) {}
    bool ReportStep(int percent, const std::string&) override
    {
        // Recorded before answering, so the report that stops the run is counted too. With stopAt
        // 3 the answers are true, true, false and seen ends with three entries.
        seen_.push_back(percent);
        return static_cast<int>(seen_.size()) != stopAt_;
    }
    void CloseProgress() override { ++closes_; }

private:
    int stopAt_;
    std::vector<int>& seen_;
    int& closes_;
};

TEST(CompletePage, PageWithoutFramesGivesOneFileAndItsFolder)
{
    TestServer server;
    ServePlainPage(server);
    TempDir dir;
    const std::string page = dir / "news.htm";
    EXPECT_EQ(SaveCompletePage(LoadDocument(server.Url("/site/page.htm")), page), SaveOutcome::PageWritten);

    std::vector<std::string> top;
    // Directory iteration has no fixed order, so the names are sorted before they are compared.
    for (const auto& entry : fs::directory_iterator(dir.Path())) top.push_back(entry.path().filename());
    std::sort(top.begin(), top.end());
    EXPECT_EQ(top, (std::vector<std::string> {"news.htm", "news_files"}));
    // The image shown twice is saved once; nothing but resources in the folder.
    EXPECT_EQ(FilesBelow(dir / "news_files"), (std::vector<std::string> {"app.js", "logo.gif", "site.css"}));

    std::string html = ReadSavedHtml(page);
    ASSERT_FALSE(html.empty());
    EXPECT_NE(html.find("<title>Plain</title>"), std::string::npos);
    // Anchors and forms must carry full server addresses, since a relative one would point into
    // the local disk once the page is saved. Every other link must lead to a file that exists.
    for (const auto& link : LinksOf(html)) {
        SCOPED_TRACE(link.element + " " + link.value);
        if (link.element == "a") EXPECT_EQ(link.value, server.Url("/site/about.htm"));
        else if (link.element == "form") EXPECT_EQ(link.value, server.Url("/site/find.php"));
        else EXPECT_TRUE(fs::is_regular_file(Target(page, link.value)));
    }
    EXPECT_EQ(ReadFileBytes(dir.Path() / "news_files/logo.gif"), kBlueGif);
    EXPECT_EQ(ReadFileBytes(dir.Path() / "news_files/site.css"), "body { color: navy }");
}

TEST(CompletePage, EachFrameGoesToItsOwnFileLinkedFromItsParent)
{
    TestServer server;
    ServeFramedPage(server);
    TempDir dir;
    const std::string page = dir / "framed.htm";
    ASSERT_EQ(SaveCompletePage(LoadDocument(server.Url("/site/frames.htm")), page), SaveOutcome::PageWritten);

    struct Row {
        fs::path file;
        const char* element;  // of the link to the next row's file
        const char* text;     // that the saved document shows
    };
    // Gives the target of the first link of that element, or an empty path if there is none, which
    // the assertions on the result catch.
    auto frameLink = [&](const fs::path& file, const char* element) {
        for (const auto& link : LinksOf(ReadSavedHtml(file)))
            if (link.element == element) return Target(file, link.value);
        return fs::path();
    };
    fs::path left = frameLink(page, "frame");
    ASSERT_FALSE(left.empty());
    EXPECT_EQ(left.parent_path(), fs::path(dir / "framed_files"));
    EXPECT_EQ(left.extension(), ".htm");
    EXPECT_NE(ReadSavedHtml(left).find("left"), std::string::npos);

    std::vector<fs::path> frames;
    // Links are taken in document order, so frames[0] is the left frame and frames[1] the right
    // one.
    for (const auto& link : LinksOf(ReadSavedHtml(page)))
        if (link.element == "frame") frames.push_back(Target(page, link.value));
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_NE(ReadSavedHtml(frames[1]).find("right"), std::string::npos);
    fs::path inner = frameLink(frames[1], "iframe");
    ASSERT_FALSE(inner.empty());
    EXPECT_NE(ReadSavedHtml(inner).find("inner"), std::string::npos);

    // The two different logo.gif of the two folders are two files, each
    // document pointing at its own.
    fs::path leftLogo = frameLink(left, "img");
    // The inner document is itself in the companion folder, so its image link is resolved from
    // there and not from the page's folder.
    fs::path innerLogo = frameLink(inner, "img");
    EXPECT_EQ(ReadFileBytes(leftLogo), kBlueGif);
    EXPECT_EQ(ReadFileBytes(innerLogo), kRedGif);
    EXPECT_NE(leftLogo, innerLogo);
}

TEST(CompletePage, ExistingFolderIsReusedWithNumberedNamesForNewcomers)
{
    TestServer server;
    ServePlainPage(server);
    TempDir dir;
    fs::create_directory(dir.Path() / "news_files");
    // Takes the name the site's own picture would get, with different content, so an overwrite
    // would show.
    WriteFileBytes(dir.Path() / "news_files/logo.gif", "an older logo");
    const std::string page = dir / "news.htm";
    ASSERT_EQ(SaveCompletePage(LoadDocument(server.Url("/site/page.htm")), page), SaveOutcome::PageWritten);

    EXPECT_EQ(ReadFileBytes(dir.Path() / "news_files/logo.gif"), "an older logo");
    fs::path saved;
    // The page shows the image twice; the last link wins, which is enough here as both should lead
    // to the one saved copy.
    for (const auto& link : LinksOf(ReadSavedHtml(page)))
        if (link.element == "img") saved = Target(page, link.value);
    // The number goes before the extension: logo.gif is taken, so the newcomer becomes logo1.gif.
    EXPECT_EQ(saved.filename(), "logo1.gif");
    EXPECT_EQ(ReadFileBytes(saved), kBlueGif);
}

TEST(CompletePage, CreatesEveryFolderAlongANewPath)
{
    TestServer server;
    ServePlainPage(server);
    TempDir dir;
    // None of a, b and c exists yet, so the save has to create the whole chain before the
    // companion folder.
    const std::string page = dir / "a/b/c/news.htm";
    EXPECT_EQ(SaveCompletePage(LoadDocument(server.Url("/site/page.htm")), page), SaveOutcome::PageWritten);
    EXPECT_TRUE(fs::is_directory(dir / "a/b/c/news_files"));
    EXPECT_FALSE(ReadSavedHtml(page).empty());
}

TEST(CompletePage, FolderThatCannotBeCreatedIsReportedAndNoPageIsWritten)
{
    TestServer server;
    ServePlainPage(server);
    TempDir dir;
    WriteFileBytes(dir.Path() / "plain-file", "x");
    struct Row {
        const char* comment;
        std::string page;
        std::string why;  // what the message says is wrong
    };
    const std::string longName(251, 'n');
    std::vector<Row> rows = {
        {"below a file", dir / "plain-file/news.htm", "a file stands where a folder of its path should be"},
        // The page's name fits, its folder's ("_files" added) does not.
        {"a name too long", dir / (longName + ".htm"), "its name is longer than 255 bytes, the most the file system takes"},
    };
    if (geteuid() != 0) {
        // The superuser writes into read-only folders.
        fs::create_directory(dir.Path() / "locked");
        chmod((dir / "locked").c_str(), 0555);
        rows.push_back({"in a read-only folder", dir / "locked/news.htm", "the folder it goes in is read-only"});
    }
    for (const auto& row : rows) {
        SCOPED_TRACE(row.comment);
        testing::internal::CaptureStderr();
        SaveOutcome outcome = SaveCompletePage(LoadDocument(server.Url("/site/page.htm")), row.page);
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "Error: Sorry, cannot create folder, please, specify existing folder (" + CompanionFolder(row.page) +
                      ": " + row.why + ")\n");
        EXPECT_EQ(outcome, SaveOutcome::FolderNotCreated);
        EXPECT_FALSE(fs::exists(row.page));
    }
    chmod((dir / "locked").c_str(), 0755);
}

TEST(CompletePage, CancelAtEachStepLeavesTheResourcesAndNoHtmlFile)
{
    TestServer server;
    ServeFramedPage(server);
    struct Row {
        int stopAt;            // the report that answers "stop" (1 = the first)
        bool folder;           // the companion folder exists (only once a file went in)
        std::size_t files;     // files in it
    };
    // The earlier page file stays as it was every time, and no empty frame
    // file is left.
    const Row rows[] = {
        {1, false, 0},  // Analyzing...
        {2, false, 0},  // Detecting movies...
        {3, false, 0},  // Analyzing links...
        {4, false, 0},  // Saving files...
        {5, true, 2},   // Finalizing...: the two images
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.stopAt);
        TempDir dir;
        const std::string page = dir / "framed.htm";
        WriteFileBytes(page, "the earlier copy");
        std::vector<int> seen;
        int closes = 0;
        SaveOutcome outcome = SaveCompletePage(LoadDocument(server.Url("/site/frames.htm")), page, [&] {
            return std::make_unique<ScriptedProgress>(row.stopAt, seen, closes);
        });
        EXPECT_EQ(outcome, SaveOutcome::Cancelled);
        EXPECT_EQ(static_cast<int>(seen.size()), row.stopAt);
        EXPECT_EQ(closes, 1);
        EXPECT_EQ(fs::is_directory(dir / "framed_files"), row.folder);
        auto files = FilesBelow(dir / "framed_files");
        EXPECT_EQ(files.size(), row.files);
        for (const auto& file : files) EXPECT_NE(fs::path(file).extension(), ".htm") << file;
        EXPECT_EQ(ReadFileBytes(page), "the earlier copy");
        EXPECT_EQ(FilesBelow(dir.Path()).size(), row.files + 1);  // no temporary file either
    }
}

TEST(CompletePage, ReportsTheFiveStepsAndClosesOnce)
{
    TestServer server;
    ServePlainPage(server);
    TempDir dir;
    std::vector<int> seen;
    int closes = 0;
    SaveOutcome outcome = SaveCompletePage(LoadDocument(server.Url("/site/page.htm")), dir / "p.htm",
                                           [&] { return std::make_unique<ScriptedProgress>(0, seen, closes); });
    EXPECT_EQ(outcome, SaveOutcome::PageWritten);
    // The values are exact and in order. The gap from 40 to 80 is the saving of files, which makes
    // no report of its own here.
    EXPECT_EQ(seen, (std::vector<int> {10, 20, 30, 40, 80}));
    EXPECT_EQ(closes, 1);
}

// The real progress window, cancelled through its Cancel command right
// before the pipeline's n-th report, as the Escape key would.
class CancelledWindow : public CSaveProgress {
public:
    // The window starts together with this object, before the pipeline makes its first report.
    explicit CancelledWindow(int cancelBefore)
        : dialog_(CSavingProgressDialog::StartSavingProgress(nullptr)), cancelBefore_(cancelBefore) {}
    bool ReportStep(int percent, const std::string& text) override
    {
        // Counts before comparing, so with cancelBefore 5 the cancel is sent inside the fifth
        // call, just before that report is passed on.
        if (++reports_ == cancelBefore_) {
            auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            // The window may not exist yet when the first reports arrive, so this waits for its
            // handle, for ten seconds at most so that a failure cannot hang the test.
            while (!dialog_->Window() && std::chrono::steady_clock::now() < limit)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            HWND window = dialog_->Window();
            // SendMessage returns only after the window has handled the command, so the cancel is
            // in place before the report below asks about it. A posted message could arrive too
            // late.
            SendMessageA(window, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                         reinterpret_cast<LPARAM>(GetDlgItem(window, IDCANCEL)));
        }
        return dialog_->ReportStep(percent, text);
    }
    void CloseProgress() override { dialog_->CloseProgress(); }
    // Lets the test check, after this object is gone, that the dialog's thread has ended.
    DWORD Thread() const { return dialog_->ThreadId(); }

private:
    ComPtr<CSavingProgressDialog> dialog_;
    int cancelBefore_;
    int reports_ = 0;
};

// Progress that says "cancelled" once `file` has content: a cancel that
// comes while the frame files are being written.
class CancelOnceWritten : public CSaveProgress {
public:
    explicit CancelOnceWritten(std::string file) : file_(std::move(file)) {}
    // Never stops the run, so a cancelled outcome can come only from CancelRequested.
    bool ReportStep(int, const std::string&) override { return true; }
    void CloseProgress() override {}
    bool CancelRequested() const override
    {
        std::error_code error;
        // On error file_size returns the largest value, which is above zero, so the error must be
        // tested as well. A missing file and a freshly created empty one both answer false; the
        // first byte written turns it true.
        return fs::file_size(file_, error) > 0 && !error;
    }

private:
    std::string file_;
};

TEST(CompletePage, CancelWhileFramesAreWrittenKeepsTheEarlierPage)
{
    TestServer server;
    ServeFramedPage(server);
    TempDir dir;
    const std::string page = dir / "framed.htm";
    WriteFileBytes(page, "the earlier copy");
    SaveReport report;
    SaveOutcome outcome = SaveCompletePage(LoadDocument(server.Url("/site/frames.htm")), page, [&] {
        return std::make_unique<CancelOnceWritten>(dir / "framed_files/left.htm");
    }, &report);
    EXPECT_EQ(outcome, SaveOutcome::Cancelled);
    // The frame written before the cancel stays, the ones after it leave no
    // empty file, and the page is the one that was there.
    EXPECT_EQ(ReadFileBytes(page), "the earlier copy");
    EXPECT_GT(fs::file_size(dir / "framed_files/left.htm"), 0u);
    for (const auto& file : FilesBelow(dir / "framed_files"))
        EXPECT_GT(fs::file_size(dir.Path() / "framed_files" / file), 0u) << file;
    // The right frame comes after the left one, whose content triggers the cancel, so it must not
    // have been started or must have been removed.
    EXPECT_FALSE(fs::exists(dir / "framed_files/right.htm"));
}

TEST(CompletePage, CancelInTheWindowStopsAtTheNextReport)
{
    TestServer server;
    ServePlainPage(server);
    TempDir dir;
    const std::string page = dir / "news.htm";
    DWORD thread = 0;
    SaveOutcome outcome = SaveCompletePage(LoadDocument(server.Url("/site/page.htm")), page, [&] {
        // The fifth report is the last one, made after the resources are stored, which is why
        // three files are expected below.
        auto window = std::make_unique<CancelledWindow>(5);
        // Noted now because ownership of the window passes to the pipeline, and the object cannot
        // be asked once the save has returned.
        thread = window->Thread();
        return window;
    });
    EXPECT_EQ(outcome, SaveOutcome::Cancelled);
    // The resources stay; no page file was made.
    EXPECT_EQ(FilesBelow(dir / "news_files").size(), 3u);
    EXPECT_FALSE(fs::exists(page));
    auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Posting succeeds only while the thread exists, and WM_NULL asks nothing of it. The loop thus
    // waits for the thread to end, and the check after it fails if ten seconds were not enough.
    while (PostThreadMessageA(thread, WM_NULL, 0, 0) && std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_FALSE(PostThreadMessageA(thread, WM_NULL, 0, 0));
}

TEST(CompletePage, ExistingPageFileIsReplaced)
{
    TestServer server;
    ServePlainPage(server);
    TempDir dir;
    const std::string page = dir / "news.htm";
    // Much longer than the new page, so writing over it without cutting it off would leave a tail
    // of x characters.
    WriteFileBytes(page, std::string(100000, 'x'));
    ASSERT_EQ(SaveCompletePage(LoadDocument(server.Url("/site/page.htm")), page), SaveOutcome::PageWritten);
    std::string html = ReadSavedHtml(page);
    // Looks for eleven x in a row, which the served page does not contain; a single x would prove
    // nothing.
    EXPECT_EQ(html.find('x' + std::string(10, 'x')), std::string::npos);
    // "</html>" has seven characters, so this checks that the file ends exactly with the page's
    // closing tag.
    EXPECT_EQ(html.substr(html.size() - 7), "</html>");
}

TEST(CompletePage, ResourceThatCannotBeWrittenIsLinkedOnTheWebFromSheetAndPage)
{
    // The large image passes the file-size limit of the save: its copy
    // fails after it was named (the browser holds it in memory), while the
    // sheet naming it is being rewritten.
    TestServer server;
    server.Serve("/site/page.htm",
                 "<html><head><link rel=\"stylesheet\" href=\"css/site.css\"></head>"
                 "<body><img src=\"img/big.gif\"><img src=\"img/logo.gif\"></body></html>");
    server.Serve("/site/css/site.css", "body { background: url(../img/big.gif) } p { background: url(../img/logo.gif) }",
                 "text/css");
    server.Serve("/site/img/big.gif", kBlueGif + std::string(300 * 1024, '\0'), "image/gif");
    server.Serve("/site/img/logo.gif", kBlueGif, "image/gif");
    TempDir dir;
    const std::string page = dir / "news.htm";
    auto document = LoadDocument(server.Url("/site/page.htm"));
    SaveReport report;
    {
        testing_support::ScopedFileSizeLimit limit(100 * 1024);
        EXPECT_EQ(SaveCompletePage(document, page, &report), SaveOutcome::PageWritten);
    }
    EXPECT_EQ(FilesBelow(dir / "news_files"), (std::vector<std::string> {"logo.gif", "site.css"}));
    ASSERT_EQ(report.failures.size(), 1u);
    EXPECT_EQ(report.failures[0].address, server.Url("/site/img/big.gif"));
    EXPECT_NE(report.failures[0].reason.find("File too large"), std::string::npos) << report.failures[0].reason;
    // Neither the sheet nor the page leads to the copy that is not there:
    // both lead to the web.
    EXPECT_EQ(ReadFileBytes(dir.Path() / "news_files/site.css"), "body { background: url(\"" +
                                                                     server.Url("/site/img/big.gif") +
                                                                     "\") } p { background: url(\"./logo.gif\") }");
    std::vector<std::string> images;
    for (const auto& link : LinksOf(ReadSavedHtml(page)))
        if (link.element == "img") images.push_back(link.value);
    EXPECT_EQ(images, (std::vector<std::string> {server.Url("/site/img/big.gif"), "./news_files/logo.gif"}));
}

TEST(CompletePage, AFrameFileIsNotGivenTheNameOfAResourceStillBeingWritten)
{
    // The "image" is a page, so it is named page.htm too: the frame's file,
    // reserved while the resources are still being written, takes the next
    // name.
    TestServer server;
    const std::string image = "<html><body><p>not an image</p></body></html>";
    server.Serve("/site/main.htm",
                 "<html><body><img src=\"img/page.htm\"><iframe src=\"doc/page.htm\"></iframe></body></html>");
    server.Serve("/site/img/page.htm", image, "text/html");
    server.Serve("/site/doc/page.htm", "<html><body><p>the frame</p></body></html>");
    TempDir dir;
    const std::string page = dir / "news.htm";
    ASSERT_EQ(SaveCompletePage(LoadDocument(server.Url("/site/main.htm")), page), SaveOutcome::PageWritten);
    EXPECT_EQ(FilesBelow(dir / "news_files"), (std::vector<std::string> {"page.htm", "page1.htm"}));
    EXPECT_EQ(ReadFileBytes(dir.Path() / "news_files/page.htm"), image);
    EXPECT_NE(ReadSavedHtml(dir / "news_files/page1.htm").find("the frame"), std::string::npos);
}

TEST(CompletePage, NoDocumentDoesNothing)
{
    TempDir dir;
    int starts = 0;
    // The lambda needs its return type spelled out, as a bare nullptr would not convert to the
    // progress factory's result by deduction. Counting its calls shows that no progress starts
    // without a document.
    EXPECT_EQ(SaveCompletePage(nullptr, dir / "p.htm",
                               [&]() -> std::unique_ptr<CSaveProgress> {
                                   ++starts;
                                   return nullptr;
                               }),
              SaveOutcome::NoDocument);
    EXPECT_EQ(starts, 0);
    EXPECT_TRUE(FilesBelow(dir.Path()).empty());
}

TEST(CompletePage, CompanionFolderIsNamedAfterThePageFile)
{
    // Only the last extension is dropped, so my.page.htm keeps "my.page". In the last row the dot
    // belongs to the folder, not to the file name, and nothing is cut.
    const std::pair<const char*, const char*> rows[] = {
        {"/web/news.htm", "/web/news_files"},
        {"/web/my.page.htm", "/web/my.page_files"},
        {"news.htm", "news_files"},
        {"/web.d/news", "/web.d/news_files"},
    };
    for (const auto& [page, folder] : rows) EXPECT_EQ(CompanionFolder(page), folder) << page;
}

// The bundled sample site, saved and opened from disk: every local link
// finds its file, and the relative anchors and forms carry full addresses.
TEST(CompletePage, SampleSiteOpensFromDisk)
{
    TestServer server;
    server.ServeFolder("/", (fs::path(SourceDir()) / "examples/sample").string());
    // The address ends in .php but the content is a GIF, so a file name taken from the address
    // alone would get the wrong extension.
    server.Serve("/counter.php", SampleFile("images/counter.gif"), "image/gif");
    TempDir dir;
    const std::string page = dir / "harbour.htm";
    ASSERT_EQ(SaveCompletePage(LoadDocument(server.Url("/index.htm")), page), SaveOutcome::PageWritten);

    // Files still to be read. Frames found along the way are added, so the loop walks the whole
    // saved frame tree from the page down.
    std::vector<fs::path> pending {page};
    std::set<fs::path> seen;
    int anchors = 0, forms = 0, images = 0, localAnchors = 0;
    std::set<std::string> imageBytes;
    while (!pending.empty()) {
        fs::path file = pending.back();
        pending.pop_back();
        // Reads each file once, even if several links lead to it, which keeps the counts exact and
        // ends the loop if frames refer to each other.
        if (!seen.insert(file).second) continue;
        std::string html = ReadSavedHtml(file);
        ASSERT_FALSE(html.empty()) << file;
        for (const auto& link : LinksOf(html)) {
            SCOPED_TRACE(file.string() + ": " + link.element + " " + link.value);
            if (link.element == "a" || link.element == "form") {
                ++(link.element == "a" ? anchors : forms);
                // A page of the save leads to its file; any other to the web.
                if (link.value.rfind(server.Url("/"), 0) == 0) continue;
                // Only anchors may be turned into local links; a form must keep its server
                // address. A local anchor then goes through the file checks below like any
                // resource, but is not queued for reading.
                EXPECT_EQ(link.element, "a");
                EXPECT_EQ(Target(file, link.value).extension(), ".htm");
                ++localAnchors;
            }
            fs::path target = Target(file, link.value);
            ASSERT_TRUE(fs::is_regular_file(target));
            // Holds for links from the page and from the frames alike: everything saved lies
            // directly in the one companion folder, with no folders below it.
            EXPECT_EQ(target.parent_path(), fs::path(dir / "harbour_files"));
            if (link.element == "frame" || link.element == "iframe") pending.push_back(target);
            if (link.element == "img") {
                ++images;
                // Stores contents, not names, so an image shown again adds to the count but not to
                // the set: four images, three different contents.
                imageBytes.insert(ReadFileBytes(target));
            }
        }
    }
    EXPECT_EQ(seen.size(), 4u);  // the page, two frames, the inline frame
    EXPECT_EQ(anchors, 5);
    // The table of contents' links to the front page and the latest news,
    // both frames of the save.
    EXPECT_EQ(localAnchors, 2);
    EXPECT_EQ(forms, 1);
    EXPECT_EQ(images, 4);
    // The two logos and the counter, saved as what they are.
    EXPECT_EQ(imageBytes.size(), 3u);
    EXPECT_EQ(imageBytes.count(SampleFile("images/counter.gif")), 1u);
    bool counterAsGif = false;
    // Only the beginning and the extension are checked, so a number added to the name to avoid a
    // clash would still pass.
    for (const auto& name : FilesBelow(dir / "harbour_files"))
        counterAsGif |= name.rfind("counter", 0) == 0 && fs::path(name).extension() == ".gif";
    EXPECT_TRUE(counterAsGif);
}

} // namespace
