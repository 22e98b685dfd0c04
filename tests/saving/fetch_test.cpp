/*
 * Drives the fetch functions against an HTTP server run by the test itself and checks the bytes
 * delivered, the files left on disk, the error text and how many requests reached the server. The
 * download cache and the transfer options outlive a single test, so the fixture clears the one and
 * restores the other around every test. Hit counts therefore start from an empty cache, and a body
 * found there later shows up as a request that was never made. File addresses take a separate
 * path: they are read only while a local-page scope is in force.
 */
#include "saving/fetch.h"

#include "platform/net/download_cache.h"
#include "platform/net/transfer_options.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_server.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using testing_support::PatternBytes;
using testing_support::ReadFileBytes;
using testing_support::TempDir;
using testing_support::TestServer;
using testing_support::WriteFileBytes;

// Supplies each test with its own server and temporary folder. The handlers registered here need
// to control how a response is sent; fixed bodies are added by the tests through Serve.
class FetchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Without this, a body stored by an earlier test could answer in place of a transfer and
        // upset the hit counts.
        net::DownloadCache::Instance().Clear();
        saved_ = net::CurrentTransferOptions();
    }
    void TearDown() override
    {
        // Lets a handler still waiting in /stall.gif leave its loop at the next 50 ms step instead
        // of holding a server thread for the rest of its 10 seconds.
        release_ = true;
        net::CurrentTransferOptions() = saved_;
    }

    // Handlers for responses that need control over the connection.
    TestServer server_{[this](httplib::Server& s) {
        s.Get("/cut.gif", [](const httplib::Request&, httplib::Response& res) {
            // Announces 3000 bytes, sends 1000, then drops the connection.
            res.set_content_provider(3000, "image/gif", [](size_t offset, size_t, httplib::DataSink& sink) {
                // The provider is called again with the number of bytes sent so far. The call at
                // offset 0 sends 1000 bytes; the next, at offset 1000, returns false, which makes
                // the server abandon the response 2000 bytes short.
                if (offset > 0) return false;
                const std::string part(1000, 'c');
                sink.write(part.data(), part.size());
                return true;
            });
        });
        s.Get("/stall.gif", [this](const httplib::Request&, httplib::Response& res) {
            // Sends its headers, then nothing until the test ends.
            res.set_content_provider(3000, "image/gif", [this](size_t, size_t, httplib::DataSink&) {
                // The wait is bounded at 200 steps of 50 ms, 10 seconds in all, so a client that
                // never gives up cannot hang the run.
                for (int i = 0; i < 200 && !release_; ++i)
                    std::this_thread::sleep_for(std::chrono::milliseconds(50));
                return false;
            });
        });
        // The target is only an address here; a test that follows it has to serve /new.gif itself.
        s.Get("/old.gif", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/new.gif"); });
        s.Get("/agent", [this](const httplib::Request& req, httplib::Response& res) {
            agent_ = req.get_header_value("User-Agent");
            res.set_content("agent", "text/plain");
        });
    }};
    // Atomic because the test's thread sets it while a server thread polls it.
    std::atomic<bool> release_{false};
    std::string agent_;
    // A full copy of the options as they were before the test, so a test may change any field
    // without undoing it.
    net::TransferOptions saved_;
    TempDir dir_;
};

// The 3000-byte body must arrive unchanged by each route. The download that follows the fetch adds
// to the same buffer, which then holds 6000 bytes.
TEST_F(FetchTest, ExactBytesInMemoryAndInFile)
{
    const std::string body = PatternBytes(3000);
    server_.Serve("/big.bin", body, "application/octet-stream");
    CByteBuffer buffer;
    ASSERT_TRUE(FetchToMemory(server_.Url("/big.bin"), buffer));
    EXPECT_EQ(buffer.ToString(), body);
    // A download appends to what the buffer held.
    ASSERT_TRUE(DownloadToMemory(server_.Url("/big.bin"), buffer));
    EXPECT_EQ(buffer.ToString(), body + body);

    ASSERT_TRUE(FetchToFile(server_.Url("/big.bin"), dir_ / "big.bin"));
    EXPECT_EQ(ReadFileBytes(dir_ / "big.bin"), body);
}

TEST_F(FetchTest, UserAgentIsZoPL)
{
    CByteBuffer buffer;
    ASSERT_TRUE(DownloadToMemory(server_.Url("/agent"), buffer));
    EXPECT_EQ(agent_, "ZoPL");
}

// Over HTTP a successful status with a body of zero bytes counts as a failure, unlike an empty
// local file, which LocalFilesOnlyUnderALocalPage expects to succeed.
TEST_F(FetchTest, EmptyResourceFailsAndLeavesNoFile)
{
    server_.Serve("/empty.gif", "", "image/gif");
    CByteBuffer buffer;
    EXPECT_FALSE(FetchToMemory(server_.Url("/empty.gif"), buffer));
    EXPECT_TRUE(buffer.Empty());
    EXPECT_FALSE(FetchToFile(server_.Url("/empty.gif"), dir_ / "empty.gif"));
    // The text belongs to the file fetch just above, so it has to be read before another fetch is
    // tried.
    EXPECT_EQ(LastFetchError(), "the server sent no data");
    EXPECT_FALSE(std::filesystem::exists(dir_ / "empty.gif"));
}

TEST_F(FetchTest, ErrorStatusIsAFailedFetch)
{
    server_.Serve("/gone.gif", "<html>not here</html>", "text/html", 404);
    server_.Serve("/broken.gif", "<html>oops</html>", "text/html", 500);
    for (const char* path : {"/gone.gif", "/broken.gif"}) {
        SCOPED_TRACE(path);
        CByteBuffer buffer;
        // Bytes put in beforehand show that a failed fetch neither clears the buffer nor adds the
        // error page to it; an empty buffer could not tell the first from success.
        buffer.Append("kept", 4);
        EXPECT_FALSE(FetchToMemory(server_.Url(path), buffer));
        EXPECT_EQ(buffer.ToString(), "kept"); // nothing of the error page
        EXPECT_FALSE(FetchToFile(server_.Url(path), dir_ / "x.gif"));
        EXPECT_FALSE(std::filesystem::exists(dir_ / "x.gif"));
    }
}

TEST_F(FetchTest, ConnectionCutMidBodyFails)
{
    CByteBuffer buffer;
    EXPECT_FALSE(FetchToMemory(server_.Url("/cut.gif"), buffer));
    EXPECT_TRUE(buffer.Empty());
    EXPECT_FALSE(FetchToFile(server_.Url("/cut.gif"), dir_ / "cut.gif"));
    // The message gives both counts, received and announced, matching what the /cut.gif handler
    // sends.
    EXPECT_EQ(LastFetchError(), "the connection closed after 1000 of 3000 bytes");
    // No short copy stays behind, and no empty file either.
    EXPECT_FALSE(std::filesystem::exists(dir_ / "cut.gif"));
}

TEST_F(FetchTest, RedirectIsFollowed)
{
    server_.Serve("/new.gif", "GIF89a-new", "image/gif");
    CByteBuffer buffer;
    ASSERT_TRUE(FetchToMemory(server_.Url("/old.gif"), buffer));
    EXPECT_EQ(buffer.ToString(), "GIF89a-new");
}

TEST_F(FetchTest, StalledServerIsCutOffByTheTimeOut)
{
    // One second is well below the 10 seconds for which the handler can stay silent, so the client
    // is the side that gives up. TearDown puts the earlier value back.
    net::CurrentTransferOptions().stallTimeoutSeconds = 1;
    CByteBuffer buffer;
    EXPECT_FALSE(FetchToMemory(server_.Url("/stall.gif"), buffer));
    EXPECT_TRUE(buffer.Empty());
}

TEST_F(FetchTest, UnrecognisedOrMissingSchemesFailWithoutNetwork)
{
    // In turn: two schemes that are not fetched, a relative path, an address without its scheme,
    // and an HTTP address ending in a lone percent sign, which is no complete escape.
    for (const std::string url : {"about:blank", "res://module/x.gif", "images/a.gif",
                                  "//127.0.0.1/a.gif", "http://h/a.gif%"}) {
        SCOPED_TRACE(url);
        CByteBuffer buffer;
        EXPECT_FALSE(FetchToMemory(url, buffer));
        EXPECT_FALSE(FetchToFile(url, dir_ / "out"));
        EXPECT_FALSE(std::filesystem::exists(dir_ / "out"));
    }
    EXPECT_EQ(server_.Hits("/a.gif"), 0);
}

// The refusal protects a file that was there before, even though the server has a good body to
// offer. The old content is compared as well, since a false result alone would not show that
// nothing was written.
TEST_F(FetchTest, DownloadToFileNeverReplacesAnExistingFile)
{
    server_.Serve("/a.gif", "new bytes", "image/gif");
    WriteFileBytes(dir_ / "a.gif", "user's file");
    EXPECT_FALSE(DownloadToFile(server_.Url("/a.gif"), dir_ / "a.gif"));
    EXPECT_EQ(ReadFileBytes(dir_ / "a.gif"), "user's file");
}

// Whether a descriptor of this process is open on the file at `path`.
bool SomeDescriptorNames(const std::filesystem::path& path)
{
    // Files are matched by device and inode, not by name. A descriptor opened under another name
    // still matches once the file has been linked or renamed to this path.
    struct stat file {};
    if (::stat(path.c_str(), &file) != 0) return false;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        struct stat open {};
        // Calling stat on an entry of /proc/self/fd follows it to the open file. Entries that
        // cannot be examined are passed over, such as sockets' peers that have no match or
        // descriptors closed meanwhile.
        if (::stat(entry.path().c_str(), &open) == 0 && open.st_dev == file.st_dev && open.st_ino == file.st_ino)
            return true;
    }
    return false;
}

// A body the download cache keeps in a file becomes the saved file itself
// on the cache's file system, so its bytes reach the disk once (the cache's
// descriptor then names the saved file); from another file system (a
// temporary folder in /dev/shm) it is copied whole. Either way the cache
// still reads it.
TEST_F(FetchTest, LargeBodyIsSavedFromItsCacheFile)
{
    // The size is 3 MiB plus 5 bytes, 3145733, so a copy made in power-of-two blocks ends with a
    // partial one and a lost tail would show.
    const std::string body = PatternBytes(3 * 1024 * 1024 + 5);
    server_.Serve("/movie.bin", body, "application/octet-stream");
    const char* before = std::getenv("TMPDIR");
    // The value is copied because setenv may invalidate the pointer getenv returned. After that
    // the pointer serves only to tell an unset variable from an empty one.
    const std::string earlier = before ? before : "";
    struct Case {
        std::string temporaryFolder;
        bool linked;
    };
    // With the temporary folder inside the target folder both lie on one file system, which is
    // what linking requires.
    std::vector<Case> cases {{dir_.Path().string(), true}};
    struct stat shm {}, here {};
    // The copying case runs only where /dev/shm is a writable folder on a different device from
    // the target; elsewhere the list keeps its single entry.
    if (::stat("/dev/shm", &shm) == 0 && S_ISDIR(shm.st_mode) && ::stat(dir_.Path().c_str(), &here) == 0 &&
        shm.st_dev != here.st_dev && ::access("/dev/shm", W_OK) == 0)
        cases.push_back({"/dev/shm", false});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.temporaryFolder);
        // Emptying the cache makes each case transfer the body again, so that its cache file is
        // created under the temporary folder set next.
        net::DownloadCache::Instance().Clear();
        ::setenv("TMPDIR", c.temporaryFolder.c_str(), 1);
        // Both cases save into the same folder, and a download refuses an existing file, so each
        // needs a name of its own.
        const std::filesystem::path saved = dir_ / (c.linked ? "linked.bin" : "copied.bin");
        ASSERT_TRUE(DownloadToFile(server_.Url("/movie.bin"), saved)) << LastFetchError();
        EXPECT_EQ(ReadFileBytes(saved), body);
        EXPECT_EQ(SomeDescriptorNames(saved), c.linked);
        CByteBuffer buffer;
        ASSERT_TRUE(FetchToMemory(server_.Url("/movie.bin"), buffer));
        EXPECT_EQ(buffer.Size(), body.size());
        // A second copy of the same body is a file of its own, not a
        // second name of the first.
        const std::string second = saved.string() + ".2";
        ASSERT_TRUE(DownloadToFile(server_.Url("/movie.bin"), second)) << LastFetchError();
        EXPECT_EQ(ReadFileBytes(second), body);
        struct stat first {}, other {};
        ASSERT_EQ(::stat(saved.c_str(), &first), 0);
        ASSERT_EQ(::stat(second.c_str(), &other), 0);
        EXPECT_NE(first.st_ino, other.st_ino);
        // A link count of 1 means the saved file has no other name on disk, so the cache keeps
        // reading it through its descriptor rather than through a path.
        EXPECT_EQ(first.st_nlink, 1u);
    }
    if (before) ::setenv("TMPDIR", earlier.c_str(), 1);
    else ::unsetenv("TMPDIR");
    net::DownloadCache::Instance().Clear();
    // Each case reads the body three times, two downloads to files and one fetch to memory, yet
    // costs one transfer. That gives 1 hit, or 2 when the /dev/shm case ran.
    EXPECT_EQ(server_.Hits("/movie.bin"), static_cast<int>(cases.size()));
}

TEST_F(FetchTest, CachedResponseIsServedWithoutATransfer)
{
    // The entry is built by hand for a path the test never serves, so the bytes can come only from
    // the cache. The 16 passed to Append is the length of the text without its terminating NUL.
    net::BodyWriter writer;
    writer.Append("from the browser", 16);
    net::CachedResponse response;
    response.url = server_.Url("/cached.gif");
    response.finalUrl = response.url;
    response.status = 200;
    response.complete = true;
    response.body = writer.Finish();
    net::DownloadCache::Instance().Store(response);

    CByteBuffer buffer;
    ASSERT_TRUE(FetchToMemory(server_.Url("/cached.gif"), buffer));
    EXPECT_EQ(buffer.ToString(), "from the browser");
    EXPECT_EQ(server_.Hits("/cached.gif"), 0);

    // A stream for the cache alone reads what it holds and fetches nothing else.
    CResourceStream fromCache(server_.Url("/cached.gif"), CResourceStream::kCachedOnly);
    // The 32-byte array has room for the whole 16-byte body, so one Read is enough; the string is
    // built from the count it reports, as nothing relies on a terminator.
    char bytes[32] = {};
    std::size_t read = 0;
    ASSERT_TRUE(fromCache.IsOpen());
    ASSERT_TRUE(fromCache.Read(bytes, sizeof bytes, read));
    EXPECT_EQ(std::string(bytes, read), "from the browser");
    server_.Serve("/once.gif", "GIF89a", "image/gif");
    // The server does have this file, so a stream that fails to open with no hit counted proves
    // that a cache miss was not turned into a request.
    EXPECT_FALSE(CResourceStream(server_.Url("/once.gif"), CResourceStream::kCachedOnly).IsOpen());
    EXPECT_EQ(server_.Hits("/once.gif"), 0);

    // What a download transfers is stored for the next reader.
    ASSERT_TRUE(DownloadToMemory(server_.Url("/once.gif"), buffer));
    ASSERT_TRUE(FetchToFile(server_.Url("/once.gif"), dir_ / "once.gif"));
    // The download to memory made this single request; the fetch to a file that followed was
    // answered from the cache.
    EXPECT_EQ(server_.Hits("/once.gif"), 1);
    EXPECT_EQ(ReadFileBytes(dir_ / "once.gif"), "GIF89a");
}

TEST_F(FetchTest, LocalFilesOnlyUnderALocalPage)
{
    const std::string body = PatternBytes(2500);
    WriteFileBytes(dir_ / "my pic.gif", body);
    // The address spells the blank as %20 while the file on disk has a real blank, so the fetch
    // succeeds only if the path is decoded first.
    const std::string url = "file://" + (dir_ / "my%20pic.gif");
    const std::string target = dir_ / "copy.gif";

    {
        SCOPED_TRACE("page from the web");
        CLocalPageScope scope(false);
        CByteBuffer buffer;
        EXPECT_FALSE(FetchToMemory(url, buffer));
        EXPECT_FALSE(FetchToFile(url, target));
        EXPECT_FALSE(FetchToFile("file:///etc/passwd", target));
        EXPECT_FALSE(std::filesystem::exists(target));
    }
    {
        SCOPED_TRACE("no scope at all");
        CByteBuffer buffer;
        // With no scope in force the answer is the strict one: local files are refused unless a
        // caller opts in.
        EXPECT_FALSE(IsSavingLocalPage());
        EXPECT_FALSE(FetchToMemory(url, buffer));
    }
    {
        SCOPED_TRACE("local page");
        CLocalPageScope scope(true);
        EXPECT_TRUE(IsSavingLocalPage());
        CByteBuffer buffer;
        buffer.Append("old", 3);
        ASSERT_TRUE(FetchToMemory(url, buffer));
        EXPECT_EQ(buffer.ToString(), body); // replaced, not appended
        ASSERT_TRUE(FetchToFile(url, target));
        EXPECT_EQ(ReadFileBytes(target), body);
        // The copy replaces nothing, and a folder or a missing file is no resource.
        EXPECT_FALSE(FetchToFile(url, target));
        EXPECT_FALSE(FetchToMemory("file://" + dir_.Path().string(), buffer));
        EXPECT_FALSE(FetchToMemory("file://" + (dir_ / "missing.gif"), buffer));
        {
            // The inner scope overrides the outer one for its lifetime, and its end brings back
            // the outer answer rather than the default.
            CLocalPageScope inner(false); // scopes nest
            EXPECT_FALSE(IsSavingLocalPage());
        }
        EXPECT_TRUE(IsSavingLocalPage());
        // An empty local file is still a fetched resource.
        WriteFileBytes(dir_ / "empty.css", "");
        EXPECT_TRUE(FetchToMemory("file://" + (dir_ / "empty.css"), buffer));
        EXPECT_TRUE(buffer.Empty());
    }
    EXPECT_FALSE(IsSavingLocalPage());
}

} // namespace
