/*
 * Saves pages from a loopback server as web archives and checks the parts, the progress reports
 * and the error messages. A page is loaded first and the loaded document handed to SaveWebArchive,
 * which can reuse what that load left in the download cache; the cache is therefore emptied before
 * a page is loaded, never between load and save. A scripted progress object records each report in
 * the Steps of the run and can ask for a stop by its return value. The last test needs no server:
 * it writes a file and patches it directly.
 */
#include "pipelines/web_archive_pipeline.h"

#include "module/settings.h"
#include "pipelines/replace_movie_references.h"
#include "platform/net/download_cache.h"
#include "platform/registry/registry.h"
#include "tests/pipelines/complete_page_test_support.h"
#include "tests/support/archive_reader.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_server.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

namespace fs = std::filesystem;
using pipeline_testing::LoadDocument;
using testing_support::Archive;
using testing_support::ReadArchive;
using testing_support::ReadFileBytes;
using testing_support::ScopedEnv;
using testing_support::TempDir;
using testing_support::TestServer;
using testing_support::WriteFileBytes;

const std::string kFlash = "CLSID:D27CDB6E-AE6D-11CF-96B8-444553540000";

// The movie goes into the attribute as it is, so it must hold no quote. The quotes around it
// matter: the archive's patch replaces quoted forms alone.
std::string FlashPlayer(const std::string& movie)
{
    return "<object classid=\"" + kFlash + "\"><param name=\"movie\" value=\"" + movie + "\"></object>";
}

// Progress that stops the run at one report (1-based; 0 never), recording
// what it was told.
struct Steps {
    // Grows together with texts, one entry for each report, so the same index in both is the same
    // report.
    std::vector<int> percents;
    std::vector<std::string> texts;
    int closes = 0;
};

// Writes to a Steps it does not own: the save takes over the progress object, and the test reads
// the record after the run.
class ScriptedProgress : public CSaveProgress {
public:
    ScriptedProgress(int stopAt, Steps& steps) : stopAt_(stopAt), steps_(steps) {}
    bool ReportStep(int percent, const std::string& text) override
    {
        steps_.percents.push_back(percent);
        steps_.texts.push_back(text);
        // The count includes the report just added: with stopAt 3 the third report returns false
        // and asks for a stop. The count is at least 1 here, so 0 never matches.
        return static_cast<int>(steps_.percents.size()) != stopAt_;
    }
    void CloseProgress() override { ++steps_.closes; }

private:
    int stopAt_;
    Steps& steps_;
};

struct ArchiveRun {
    ArchiveOutcome outcome;
    Steps steps;
    std::string messages;  // what the message boxes said
};

class WebArchive : public testing::Test {
protected:
    // Runs before the test's first load, so hit counts and fetched movies do not depend on what an
    // earlier test left in the cache.
    void SetUp() override { net::DownloadCache::Instance().Clear(); }

    ArchiveRun Save(const std::string& path, const std::string& archive, int stopAt = 0)
    {
        ArchiveRun run;
        // Loaded before the capture starts, so whatever loading prints stays out of messages.
        auto document = LoadDocument(server.Url(path));
        EXPECT_TRUE(document);
        testing::internal::CaptureStderr();
        // The factory writes to run.steps through a reference, so it may be called only while this
        // function runs.
        run.outcome = SaveWebArchive(document, archive,
                                     [&] { return std::make_unique<ScriptedProgress>(stopAt, run.steps); });
        run.messages = testing::internal::GetCapturedStderr();
        return run;
    }

    // Declared first because config takes a folder inside it; for the same reason it is destroyed
    // last, after server and config.
    TempDir dir;
    ScopedEnv config {"XDG_CONFIG_HOME", dir / "config"};
    TestServer server;
};

TEST_F(WebArchive, PageWithoutPlayersReportsFiveStepsAndHoldsWhatThePageLoaded)
{
    server.Serve("/p/page.htm", "<title>Plain</title><img src=\"i.gif\"><iframe src=\"f.htm\"></iframe>");
    server.Serve("/p/i.gif", "GIF89a-bytes", "image/gif");
    server.Serve("/p/f.htm", "<img src=\"j.gif\">");
    server.Serve("/p/j.gif", "GIF89a-other", "image/gif");
    const std::string path = dir / "plain.mht";
    WriteFileBytes(path, "an earlier archive");
    const ArchiveRun run = Save("/p/page.htm", path);
    EXPECT_EQ(run.outcome, ArchiveOutcome::ArchiveWritten);
    EXPECT_EQ(run.messages, "");
    // With no movie to add, the run goes from 60 straight to 86; the reports between belong to
    // movies.
    EXPECT_EQ(run.steps.percents, (std::vector<int> {20, 30, 40, 60, 86}));
    EXPECT_EQ(run.steps.texts, (std::vector<std::string> {"Detecting movies...", "Initializing...",
                                                          "Data processing...", "Processing movies...",
                                                          "Saving..."}));
    EXPECT_EQ(run.steps.closes, 1);

    const Archive archive = ReadArchive(path);
    ASSERT_TRUE(archive.parsed);
    EXPECT_EQ(archive.headers.at("From"), "<Saved by Tarvolen Pagestower>");
    EXPECT_EQ(archive.headers.at("Subject"), server.Url("/p/page.htm"));
    ASSERT_EQ(archive.parts.size(), 4u);
    EXPECT_EQ(archive.parts[0].location, server.Url("/p/page.htm"));
    EXPECT_EQ(archive.Find(server.Url("/p/j.gif"))->bytes, "GIF89a-other");
    // The browser's load was reused: nothing was asked twice.
    EXPECT_EQ(server.Hits("/p/i.gif"), 1);
}

TEST_F(WebArchive, EachMovieIsOnePartAndItsQuotedRelativeFormsBecomeItsAddress)
{
    server.Serve("/a/page.htm",
                 "<html><body>" + FlashPlayer("intro.swf") + FlashPlayer("intro.swf")
                     + FlashPlayer(server.Url("/a/b.swf")) + "<iframe src=\"f/frame.htm\"></iframe></body></html>");
    server.Serve("/a/f/frame.htm", FlashPlayer("clip.swf"));
    server.Serve("/a/intro.swf", "FWS-intro", "application/x-shockwave-flash");
    server.Serve("/a/b.swf", "FWS-b", "application/x-shockwave-flash");
    server.Serve("/a/f/clip.swf", "FWS-clip", "application/x-shockwave-flash");
    const std::string path = dir / "movies.mht";
    const ArchiveRun run = Save("/a/page.htm", path);
    ASSERT_EQ(run.outcome, ArchiveOutcome::ArchiveWritten);
    EXPECT_EQ(run.messages, "");
    // Three movies (one of them a frame's): 65 + 20 * i / 3.
    EXPECT_EQ(run.steps.percents, (std::vector<int> {20, 30, 40, 60, 71, 78, 85, 86}));
    // Movies go by address, not by their order in the page: /a/b.swf sorts before /a/f/clip.swf
    // and /a/intro.swf, though intro.swf is the page's first player.
    EXPECT_EQ(run.steps.texts[4], "Movie: " + server.Url("/a/b.swf"));

    const Archive archive = ReadArchive(path);
    for (const char* movie : {"/a/intro.swf", "/a/b.swf", "/a/f/clip.swf"}) {
        SCOPED_TRACE(movie);
        ASSERT_EQ(archive.Count(server.Url(movie)), 1);
        EXPECT_EQ(archive.Find(server.Url(movie))->bytes.substr(0, 4), "FWS-");
    }
    const std::string page = archive.Find(server.Url("/a/page.htm"))->bytes;
    EXPECT_EQ(page.find("\"intro.swf\""), std::string::npos);
    EXPECT_NE(page.find("value=\"" + server.Url("/a/intro.swf") + "\""), std::string::npos);
    EXPECT_NE(page.find("value=\"" + server.Url("/a/b.swf") + "\""), std::string::npos);
    // A frame's movie is relative to the frame, not to the page around it: clip.swf in
    // /a/f/frame.htm is /a/f/clip.swf, not /a/clip.swf.
    EXPECT_NE(archive.Find(server.Url("/a/f/frame.htm"))->bytes.find("\"" + server.Url("/a/f/clip.swf") + "\""),
              std::string::npos);
}

TEST_F(WebArchive, MoviesOfObjectsAndEmbedsAreParts)
{
    server.Serve("/e/page.htm",
                 FlashPlayer("movies/a.swf")
                     + "<embed type=\"application/x-shockwave-flash\" src=\"movies/b.swf\" width=10 height=10>");
    server.Serve("/e/movies/a.swf", "FWS-a", "application/x-shockwave-flash");
    server.Serve("/e/movies/b.swf", "FWS-b", "application/x-shockwave-flash");
    const std::string path = dir / "both.mht";
    const ArchiveRun run = Save("/e/page.htm", path);
    ASSERT_EQ(run.outcome, ArchiveOutcome::ArchiveWritten);
    EXPECT_EQ(run.messages, "");
    const Archive archive = ReadArchive(path);
    EXPECT_EQ(archive.parts.size(), 3u);
    EXPECT_EQ(archive.Find(server.Url("/e/movies/a.swf"))->bytes, "FWS-a");
    ASSERT_NE(archive.Find(server.Url("/e/movies/b.swf")), nullptr);
    EXPECT_EQ(archive.Find(server.Url("/e/movies/b.swf"))->bytes, "FWS-b");
    EXPECT_NE(archive.parts[0].bytes.find("src=\"" + server.Url("/e/movies/b.swf") + "\""), std::string::npos);
}

TEST_F(WebArchive, EachMovieThatCannotBeFetchedIsNamedAndEveryOtherStillAdded)
{
    // The addresses sort in the order written, so the first and the third fail, each with a good
    // movie after it: a loop that stopped at a failure would lose at least one.
    server.Serve("/m/page.htm", FlashPlayer("a-missing.swf") + FlashPlayer("b-present.swf")
                                    + FlashPlayer("c-locked.swf") + FlashPlayer("d-present.swf"));
    server.Serve("/m/b-present.swf", "FWS-b", "application/x-shockwave-flash");
    server.Serve("/m/c-locked.swf", "no", "text/html", 403);
    server.Serve("/m/d-present.swf", "FWS-d", "application/x-shockwave-flash");
    const std::string path = dir / "partial.mht";
    const ArchiveRun run = Save("/m/page.htm", path);
    EXPECT_EQ(run.outcome, ArchiveOutcome::ArchiveWritten);
    EXPECT_EQ(run.messages, "Pagestow error: " + server.Url("/m/a-missing.swf")
                                + ": The server reported that the resource was not found.\n"
                                + "Pagestow error: " + server.Url("/m/c-locked.swf")
                                + ": The server refused access to the resource: credentials were missing or not "
                                  "accepted.\n");
    // Failed movies count as steps too: 65 + 20 * i / 4 gives 70, 75, 80 and 85.
    EXPECT_EQ(run.steps.percents, (std::vector<int> {20, 30, 40, 60, 70, 75, 80, 85, 86}));
    const Archive archive = ReadArchive(path);
    ASSERT_TRUE(archive.parsed);
    EXPECT_EQ(archive.parts.size(), 3u);
    EXPECT_EQ(archive.Find(server.Url("/m/b-present.swf"))->bytes, "FWS-b");
    EXPECT_EQ(archive.Find(server.Url("/m/d-present.swf"))->bytes, "FWS-d");
}

TEST_F(WebArchive, CancelAtAnyStepBeforeSavingLeavesNoFile)
{
    server.Serve("/c/page.htm", FlashPlayer("m.swf"));
    server.Serve("/c/m.swf", "FWS", "application/x-shockwave-flash");
    const std::string path = dir / "cancelled.mht";
    // The reports are 20, 30, 40, 60 ("Processing movies..."), 85, 86.
    for (int stopAt = 1; stopAt <= 6; ++stopAt) {
        SCOPED_TRACE(stopAt);
        // Six stops cover each report this page makes, its one movie giving 65 + 20 * 1 / 1 = 85.
        // Even a stop at the last, 86, still cancels and leaves no archive.
        const ArchiveRun run = Save("/c/page.htm", path, stopAt);
        EXPECT_EQ(run.outcome, ArchiveOutcome::Cancelled);
        EXPECT_EQ(run.steps.closes, 1);
        EXPECT_FALSE(fs::exists(path));
        // The folder must be empty, so a partial file under another name would fail here as well.
        EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 0);
    }
}

TEST_F(WebArchive, CredentialsFromTheSettingsReachThePagesOwnServer)
{
    TestServer locked([](httplib::Server& http) {
        http.Get("/private/m.swf", [](const httplib::Request& request, httplib::Response& response) {
            // "archive:pass" in Basic form.
            if (request.get_header_value("Authorization") != "Basic YXJjaGl2ZTpwYXNz") {
                response.status = 401;
                response.set_header("WWW-Authenticate", "Basic realm=\"movies\"");
                return;
            }
            response.set_content("FWS-private", "application/x-shockwave-flash");
        });
    });
    locked.Serve("/page.htm", FlashPlayer("private/m.swf"));
    auto save = [&](const std::string& path) {
        // Both runs ask for the same addresses, so without this the second could be given what the
        // first left in the cache.
        net::DownloadCache::Instance().Clear();
        ArchiveRun run;
        testing::internal::CaptureStderr();
        run.outcome = SaveWebArchive(LoadDocument(locked.Url("/page.htm")), path,
                                     [&] { return std::make_unique<ScriptedProgress>(0, run.steps); });
        run.messages = testing::internal::GetCapturedStderr();
        return run;
    };
    // The refusal is checked before the settings are written, which shows that the second run's
    // success comes from them.
    EXPECT_EQ(save(dir / "without.mht").messages,
              "Pagestow error: " + locked.Url("/private/m.swf")
                  + ": The server refused access to the resource: credentials were missing or not accepted.\n");

    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, kSettingsKey, KEY_WRITE, &key, nullptr), ERROR_SUCCESS);
    auto text = [](const char* value) { return reinterpret_cast<const BYTE*>(value); };
    // The sizes count the closing zero of a REG_SZ value: 7 letters and 1 here, 4 and 1 for the
    // next.
    RegSetValueEx(key, kArchiveUserNameSetting, REG_SZ, text("archive"), 8);
    RegSetValueEx(key, kArchivePasswordSetting, REG_SZ, text("pass"), 5);
    RegCloseKey(key);
    const ArchiveRun run = save(dir / "with.mht");
    EXPECT_EQ(run.messages, "");
    EXPECT_EQ(ReadArchive(dir / "with.mht").Find(locked.Url("/private/m.swf"))->bytes, "FWS-private");
}

// The patch on its own: a written file with the quoted forms in it.
TEST(ReplaceMovieReferences, PatchesTheWholeFileAndOnlyQuotedFormsThatNameOneMovie)
{
    TempDir dir;
    const std::string path = dir / "a.mht";
    // Zeros, a form across the patch's chunk boundary (1 MiB), a form far
    // beyond the old cut, forms quoted-printable shows with =3D or breaks
    // with a soft line break.
    std::string bytes = std::string("\0\0\"intro.swf\" intro.swf \"\"", 26);
    // The form starts at 1048576 - 4 = 1048572, so the opening quote and the letters int fall
    // before the boundary, and the rest of the name with its closing quote after it.
    bytes += std::string((1 << 20) - bytes.size() - 4, 'x') + "\"intro.swf\"";
    bytes += std::string(3 << 20, '\0') + "\"m.swf?id=3D1\" \"same.swf\" \"twice.swf\" \"in=\r\ntro.swf\"";
    WriteFileBytes(path, bytes);
    // The empty form must match nothing, so the bare pair of quotes stays. twice.swf belongs to
    // two addresses and is left, as neither can be chosen; same.swf already is its own address.
    const ZoUrlExtractors::CLinkedFrameURLExtractor::FoundForms movies = {
        {"http://h/", {""}},
        {"http://h/a/intro.swf", {"intro.swf"}},
        {"http://h/a/m.swf?id=1", {"m.swf?id=1"}},
        {"http://h/a/twice.swf", {"twice.swf"}},
        {"http://h/b/twice.swf", {"twice.swf"}},
        {"same.swf", {"same.swf"}},
    };
    ASSERT_TRUE(ReplaceMovieReferences(path, movies));

    // The quoted intro.swf grows from 9 to 20 characters, so the 26 bytes become 37; the same word
    // without quotes stays.
    std::string expected = std::string("\0\0\"http://h/a/intro.swf\" intro.swf \"\"", 37);
    expected += std::string((1 << 20) - 26 - 4, 'x') + "\"http://h/a/intro.swf\"";
    // The new address is written in the file's encoding, with = as =3D, and the soft line break
    // inside a form goes along with the text it replaces.
    expected += std::string(3 << 20, '\0')
        + "\"http://h/a/m.swf?id=3D1\" \"same.swf\" \"twice.swf\" \"http://h/a/intro.swf\"";
    // A plain comparison, because EXPECT_EQ would print both texts of about 4 MiB on a failure.
    EXPECT_TRUE(ReadFileBytes(path) == expected);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 1);

    EXPECT_FALSE(ReplaceMovieReferences(dir / "missing.mht", movies));
    EXPECT_FALSE(fs::exists(dir / "missing.mht"));
}

} // namespace
