// pagestower save as a user runs it: the program, its options, what it
// writes and the one line it gives when it fails.
#include "tests/support/archive_reader.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_server.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <thread>

namespace {

namespace fs = std::filesystem;
using testing_support::Archive;
using testing_support::ReadArchive;
using testing_support::ReadFileBytes;
using testing_support::TempDir;
using testing_support::TestServer;
using testing_support::WriteFileBytes;

using CommandArgs = std::vector<std::string>;

// Runs the built program's save command against local test servers and checks its exit status, its
// error text and the files it leaves. Each test starts with a fresh server, output folder and
// settings folder from the fixture. Save puts the command word in front of the arguments and hands
// back status and errors, while tests that need standard output or a callback go to RunProgram
// directly. A slow server holds its answer back so that a running save can be interrupted. The
// last test is a table that pairs each cause of failure with its status and the start of its
// message.
struct Outcome {
    int status;
    std::string errors;
};

// configHome must stay below config: members are built in declaration order, and its initialiser
// reads config's path.
class SaveCommand : public testing::Test {
protected:
    void SetUp() override
    {
        server.Serve("/page.htm", "<html><body><p>hello</p></body></html>");
    }
    // Takes the arguments by value because it inserts the command word into them. Standard output
    // is dropped here, so a test of the "saved ..." line has to call RunProgram itself.
    Outcome Save(CommandArgs args, const testing_support::ProgramOptions& options = {})
    {
        args.insert(args.begin(), "save");
        const auto run = testing_support::RunProgram(testing_support::HostProgram(), args, options);
        return Outcome {run.exitCode, run.err};
    }
    TestServer server;
    TempDir dir;
    TempDir config;  // the save dialog's settings
    testing_support::ScopedEnv configHome {"XDG_CONFIG_HOME", config.Path().string()};
};

TEST_F(SaveCommand, AddsTheExtensionAndMakesTheFolderOnlyForFilesThatGoIn)
{
    Outcome run = Save({server.Url("/page.htm"), "-o", dir / "saved", "--quiet"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.errors, "");
    EXPECT_GT(fs::file_size(dir / "saved.htm"), 0u);
    // A page of no resources leaves no folder, and does not speak of one.
    EXPECT_FALSE(fs::exists(dir / "saved_files"));
    // Without --quiet the whole of standard output is compared, so a stray line about a folder
    // would fail the test.
    const auto plain = testing_support::RunProgram(testing_support::HostProgram(),
                                                   {"save", server.Url("/page.htm"), "-o", dir / "plain"});
    EXPECT_EQ(plain.out, "saved " + (dir / "plain.htm") + "\n");

    server.Serve("/pictured.htm", "<html><body><img src=a.gif></body></html>");
    server.Serve("/a.gif", "GIF89a", "image/gif");
    // The relative src resolves against /pictured.htm to /a.gif. The folder takes the page file's
    // name without its extension plus "_files", so "pictured" gives pictured.htm and
    // pictured_files.
    const auto pictured = testing_support::RunProgram(testing_support::HostProgram(),
                                                      {"save", server.Url("/pictured.htm"), "-o", dir / "pictured"});
    EXPECT_EQ(pictured.out, "saved " + (dir / "pictured.htm") + "\n  with its files in " + (dir / "pictured_files") + "\n");
    EXPECT_TRUE(fs::is_regular_file(dir / "pictured_files/a.gif"));
}

TEST_F(SaveCommand, AnExistingFileIsReplacedOnlyWhenAskedTo)
{
    const std::string page = dir / "page.htm";
    WriteFileBytes(page, "the user's own file");
    Outcome refused = Save({server.Url("/page.htm"), "-o", page, "--quiet"});
    EXPECT_EQ(refused.status, 3);
    EXPECT_EQ(refused.errors, "pagestower: " + page + " exists; give --overwrite to replace it\n");
    // The bytes are checked as well as the status: a save that emptied the file before refusing
    // would give the right status and still lose the user's data.
    EXPECT_EQ(ReadFileBytes(page), "the user's own file");
    EXPECT_FALSE(fs::exists(dir / "page_files"));

    Outcome replaced = Save({server.Url("/page.htm"), "-o", page, "--quiet", "--overwrite"});
    EXPECT_EQ(replaced.status, 0);
    // EF BB BF is the UTF-8 byte order mark. Neither the old file nor the served page starts with
    // it, so finding it shows that the program wrote this file.
    EXPECT_EQ(ReadFileBytes(page).substr(0, 3), "\xEF\xBB\xBF");
}

TEST_F(SaveCommand, ArchiveByItsExtensionOrByTypeAndReplacedOnlyWhenAskedTo)
{
    const std::string archive = dir / "page.mht";
    Outcome byName = Save({server.Url("/page.htm"), "-o", archive, "--quiet"});
    EXPECT_EQ(byName.status, 0);
    EXPECT_EQ(byName.errors, "");
    // rfind with position 0 looks at the start of the text only, which makes this a "starts with"
    // check.
    EXPECT_EQ(ReadFileBytes(archive).rfind("From: <Saved by Tarvolen Pagestower>\r\n", 0), 0u);
    EXPECT_FALSE(fs::exists(dir / "page_files"));

    Outcome refused = Save({server.Url("/page.htm"), "-o", archive, "--quiet"});
    EXPECT_EQ(refused.status, 3);
    EXPECT_EQ(refused.errors, "pagestower: " + archive + " exists; give --overwrite to replace it\n");
    EXPECT_EQ(Save({server.Url("/page.htm"), "-o", archive, "--quiet", "--overwrite"}).status, 0);

    // --type mht adds ".mht" to a name without an extension.
    EXPECT_EQ(Save({server.Url("/page.htm"), "-o", dir / "typed", "--type", "mht", "--quiet"}).status, 0);
    EXPECT_GT(fs::file_size(dir / "typed.mht"), 0u);
    EXPECT_EQ(Save({server.Url("/page.htm"), "-o", dir / "other.mht", "--type", "htm", "--quiet"}).status, 0);
    // --type wins over the extension: with htm the file keeps its name other.mht but starts with
    // the byte order mark of a saved page, not with an archive's From line.
    EXPECT_EQ(ReadFileBytes(dir / "other.mht").substr(0, 3), "\xEF\xBB\xBF");
    EXPECT_EQ(Save({server.Url("/page.htm"), "-o", dir / "x", "--type", "zip"}).status, 2);
}

TEST_F(SaveCommand, PagesOverHttpsAndFromFilesAreArchivedAsOthersAre)
{
    // A self-signed server, trusted through SSL_CERT_FILE as OpenSSL
    // programs trust one.
    testing_support::TestCertificate certificate;
    // The server is given a pointer to the certificate, so the certificate is declared first and
    // outlives it.
    TestServer secure({}, &certificate);
    secure.Serve("/s/page.htm", "<link rel=stylesheet href=s.css><img src=i.gif>");
    secure.Serve("/s/s.css", "p { color: red }", "text/css");
    secure.Serve("/s/i.gif", "GIF89a-secure", "image/gif");
    testing_support::ProgramOptions trusting;
    trusting.environment = {"SSL_CERT_FILE=" + certificate.CertificateFile()};
    // The type is chosen by extension here and by --type in the next run. Both get the trusting
    // environment, and the loop below expects the same archive from each.
    const Outcome byName = Save({secure.Url("/s/page.htm"), "-o", dir / "secure.mht", "--quiet"}, trusting);
    EXPECT_EQ(byName.status, 0) << byName.errors;
    const Outcome byType = Save({secure.Url("/s/page.htm"), "-o", dir / "typed", "--type", "mht", "-q"}, trusting);
    EXPECT_EQ(byType.status, 0) << byType.errors;
    for (const char* name : {"secure.mht", "typed.mht"}) {
        SCOPED_TRACE(name);
        const Archive archive = ReadArchive(dir / name);
        // Three parts are the page, its style sheet and its image. This is an ASSERT because the
        // next line indexes the list, and the page has to be the first part.
        ASSERT_EQ(archive.parts.size(), 3u);
        EXPECT_EQ(archive.parts[0].location, secure.Url("/s/page.htm"));
        EXPECT_EQ(archive.Find(secure.Url("/s/i.gif"))->bytes, "GIF89a-secure");
    }
    EXPECT_FALSE(fs::exists(dir / "secure_files"));

    // A local page: its links' queries are no part of the files they name.
    TempDir site;
    // Both links carry something after the file name. "s.css?v=2" is read from s.css but keeps its
    // query in the archive's location, while "i.gif#f" is stored as i.gif without its fragment.
    WriteFileBytes(site / "page.html", "<link rel=stylesheet href=\"s.css?v=2\"><img src=\"i.gif#f\">");
    WriteFileBytes(site / "s.css", "p { color: red }");
    WriteFileBytes(site / "i.gif", "GIF89a-local");
    WriteFileBytes(site / "notes.txt", "plain notes");
    ASSERT_EQ(Save({"file://" + (site / "page.html"), "-o", dir / "local.mht", "--quiet"}).status, 0);
    const Archive local = ReadArchive(dir / "local.mht");
    ASSERT_EQ(local.parts.size(), 3u);
    // Stops the test when the part is missing, since the lines below dereference the pointer that
    // Find returns.
    ASSERT_NE(local.Find("file://" + (site / "s.css?v=2")), nullptr);
    EXPECT_EQ(local.Find("file://" + (site / "s.css?v=2"))->mediaType, "text/css");
    EXPECT_EQ(local.Find("file://" + (site / "s.css?v=2"))->bytes, "p { color: red }");
    EXPECT_EQ(local.Find("file://" + (site / "i.gif"))->bytes, "GIF89a-local");

    // A local file that is no page is copied, never as an archive.
    const std::string why = "a local file that is no HTML page is copied unchanged";
    // The same refusal has two forms. An archive asked for by the extension ends with status 1,
    // one asked for with --type is a usage error with status 2, and both give the same reason.
    const Outcome named = Save({"file://" + (site / "notes.txt"), "-o", dir / "notes.mht"});
    EXPECT_EQ(named.status, 1);
    EXPECT_EQ(named.errors, "Pagestower: No web archive can be made of this page: " + why + ".\n");
    const Outcome typed = Save({"file://" + (site / "notes.txt"), "-o", dir / "notes", "--type", "mht"});
    EXPECT_EQ(typed.status, 2);
    EXPECT_EQ(typed.errors, "pagestower save: the type 'mht' is not offered for this page: " + why + "\n");
    EXPECT_FALSE(fs::exists(dir / "notes.mht"));
}

// A server that answers /slow only once the test ends, so that a save of
// it can be cancelled while it loads.
class SlowServer {
public:
    SlowServer()
        : server_([this](httplib::Server& s) {
              s.Get("/slow", [this](const httplib::Request&, httplib::Response& response) {
                  std::unique_lock guard(lock_);
                  // The predicate is tested before sleeping, so a request that comes after done_
                  // is set returns at once. The 30 seconds keep the handler from blocking for
                  // good.
                  released_.wait_for(guard, std::chrono::seconds(30), [this] { return done_; });
                  response.set_content("<html></html>", "text/html");
              });
          })
    {
    }
    ~SlowServer()
    {
        {
            // Setting done_ under the lock means a handler cannot test it, find it false and then
            // miss the notification. This body runs before any member is destroyed, so the handler
            // is released before the server is torn down.
            std::lock_guard guard(lock_);
            done_ = true;
        }
        released_.notify_all();
    }
    std::string Url() const { return server_.Url("/slow"); }
    // Interrupts the program (as Ctrl-C does) once its request has come.
    std::function<void(pid_t)> InterruptOnRequest() const
    {
        // The callable keeps a pointer to this object, which therefore has to outlive the run it
        // is given to.
        return [this](pid_t program) {
            const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            // The wait ends after 20 seconds even if no request came, and the signal is then sent
            // all the same. That limit is shorter than the handler's 30 seconds, so /slow is still
            // unanswered when the signal goes out.
            while (server_.Hits("/slow") == 0 && std::chrono::steady_clock::now() < limit)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            kill(program, SIGINT);
        };
    }

private:
    std::mutex lock_;
    std::condition_variable released_;
    bool done_ = false;
    // Declared last so that it is built after the lock, condition and flag its handler uses, and
    // destroyed before them.
    TestServer server_;
};

TEST_F(SaveCommand, EachCauseHasItsExitStatusAndOneLine)
{
    fs::create_directory(dir.Path() / "folder.htm");
    // A plain file where a row needs a folder, as folder.htm is a folder where a row needs a file.
    WriteFileBytes(dir.Path() / "plain-file", "x");
    WriteFileBytes(dir.Path() / "exists.htm", "the user's own file");
    server.Serve("/login.htm", "who are you?", "text/html", 401);
    testing_support::TestCertificate certificate;
    // No row tells the program about this certificate, so the self-signed server must be turned
    // down.
    TestServer tls({}, &certificate);
    tls.Serve("/page.htm", "<html><body>over tls</body></html>");
    SlowServer slow;
    struct Row {
        const char* comment;
        CommandArgs args;
        int status;
        // Only the start is compared, because some messages end with a reason that these rows do
        // not spell out.
        std::string errorStart;  // the errors begin so, in one line (the usage line after a usage error)
        std::function<void(pid_t)> whileRunning = {};
    };
    // Names under .invalid are reserved and never resolve. Status 4 means no connection, 5 an
    // untrusted server, 6 a login, 8 the 404 answer, 3 a file that cannot be read or written, 2 a
    // usage error, and 130 is 128 plus SIGINT's number 2.
    const Row rows[] = {
        {"a name that does not resolve", {"http://no-such-host.invalid/", "-o", dir / "x.htm"}, 4,
         "pagestower: cannot load http://no-such-host.invalid/: "},
        {"a refused port", {"http://127.0.0.1:1/", "-o", dir / "x.htm"}, 4, "pagestower: cannot load http://127.0.0.1:1/: "},
        {"a page the server does not have", {server.Url("/missing.htm"), "-o", dir / "x.htm"}, 8,
         "pagestower: cannot load " + server.Url("/missing.htm") + ": the server answered HTTP 404"},
        {"an https server not trusted", {tls.Url("/page.htm"), "-o", dir / "x.htm"}, 5,
         "pagestower: cannot load " + tls.Url("/page.htm") + ": "},
        {"a login asked for", {server.Url("/login.htm"), "-o", dir / "x.htm"}, 6,
         "pagestower: cannot load " + server.Url("/login.htm") + ": the server answered HTTP 401"},
        {"an existing file", {server.Url("/page.htm"), "-o", dir / "exists.htm"}, 3,
         "pagestower: " + (dir / "exists.htm") + " exists; give --overwrite to replace it"},
        {"a cancel while loading", {slow.Url(), "-o", dir / "x.htm"}, 130,
         "pagestower: loading cancelled; nothing was saved", slow.InterruptOnRequest()},
        {"the file is a folder", {server.Url("/page.htm"), "-o", dir / "folder.htm", "--overwrite"}, 3,
         "pagestower: " + (dir / "folder.htm") + " is a folder"},
        {"no folder can be made", {server.Url("/page.htm"), "-o", dir / "plain-file/x.htm"}, 3,
         "Error: Sorry, cannot create folder, please, specify existing folder (" + (dir / "plain-file/x_files") +
             ": a file stands where a folder of its path should be)"},
        {"an archive in no folder", {server.Url("/page.htm"), "-o", dir / "none/x.mht"}, 3,
         "pagestower: cannot write " + (dir / "none/x.mht") + ": No such file or directory"},
        {"a list of addresses that cannot be read", {"-i", dir / "no-list", "-P", dir / "out"}, 3,
         "pagestower: cannot read addresses from " + (dir / "no-list") + ": No such file or directory"},
        {"no address", {"-o", dir / "x.htm"}, 2, "pagestower save: no address given (give URL, or -i FILE)"},
        {"-o without its file", {server.Url("/page.htm"), "-o"}, 2, "pagestower save: -o needs a file name (-o FILE)"},
        {"an unknown option", {server.Url("/page.htm"), "-o", dir / "x.htm", "--fast"}, 2,
         "pagestower save: unexpected argument '--fast'"},
        {"one file for several pages", {server.Url("/page.htm"), server.Url("/other.htm"), "-o", dir / "x.htm"}, 2,
         "pagestower save: -o names one file; give -P DIR to save several pages"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.comment);
        CommandArgs args = row.args;
        args.insert(args.begin(), "save");
        testing_support::ProgramOptions options;
        // Empty for every row but the cancelled one.
        options.whileRunning = row.whileRunning;
        const auto run = testing_support::RunProgram(testing_support::HostProgram(), args, options);
        EXPECT_EQ(run.exitCode, row.status) << run.err;
        EXPECT_EQ(run.err.rfind(row.errorStart, 0), 0u) << run.err;
        // Everything after the first line. Were there no line end at all, npos + 1 would wrap to 0
        // and rest would be the whole text, so an unfinished message fails the next check too.
        const std::string rest = run.err.substr(run.err.find('\n') + 1);
        EXPECT_EQ(rest, row.status == 2 ? "usage: pagestower save [URL...] [-i FILE] [-o FILE | -P DIR] [OPTION...]\n" : "")
            << run.err;
    }
    // Many rows share this name, and none of them may have left a file behind.
    EXPECT_FALSE(fs::exists(dir / "x.htm"));
    EXPECT_EQ(ReadFileBytes(dir / "exists.htm"), "the user's own file");
}

} // namespace
