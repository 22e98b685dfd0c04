#include "platform/net/transfer.h"

#include "platform/net/content_limits.h"
#include "platform/net/transfer_cancel.h"
#include "platform/net/transfer_options.h"
#include "tests/support/test_server.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <sys/resource.h>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

namespace {

using net::CachedResponse;
using net::DownloadCache;
using testing_support::TestServer;

// Gives each test an empty cache and undoes its changes to the transfer options, even when an
// ASSERT leaves the test early. The content limits are not covered: a test that changes them
// restores them itself.
class TransferTest : public ::testing::Test {
protected:
    // Responses are found again by address, so one left over from an earlier test could be
    // returned without the server being asked, which would upset the hit counts.
    void SetUp() override { DownloadCache::Instance().Clear(); }
    void TearDown() override
    {
        net::CurrentTransferOptions() = saved_;
        DownloadCache::Instance().Clear();
    }

private:
    // GoogleTest builds a new fixture object for every test, so this copy is taken before the test
    // body can change the options.
    net::TransferOptions saved_ = net::CurrentTransferOptions();
};

// Gives 256 * `repeat` bytes in which the byte at position i has the value i % 256. The NULs, line
// breaks and high bytes among them would expose any handling of the body as text.
std::string AllByteValues(std::size_t repeat)
{
    std::string bytes;
    for (std::size_t r = 0; r < repeat; ++r)
        for (int b = 0; b < 256; ++b) bytes.push_back(static_cast<char>(b));
    return bytes;
}

// How many descriptors of this process are unlinked cache files.
int OpenCacheFiles()
{
    // Counts every unlinked file in the temporary folder that the process holds open, whoever made
    // it, so callers compare a count from before with one from after.
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        // The form with an error code does not throw if a descriptor is gone by the time its link
        // is read; such an entry is skipped below.
        auto target = std::filesystem::read_symlink(entry.path(), error).string();
        // Cache files have no name: "/tmp/#123 (deleted)".
        const std::string folder = std::filesystem::temp_directory_path().string() + "/";
        // " (deleted)" is 10 characters long. The size test comes first so that the subtraction in
        // the comparison cannot wrap around on a short path.
        if (!error && target.rfind(folder, 0) == 0 && target.size() > 10 &&
            target.compare(target.size() - 10, 10, " (deleted)") == 0)
            ++count;
    }
    return count;
}

TEST_F(TransferTest, BodyArrivesByteForByteWithItsHeaders)
{
    TestServer server;
    const std::string bytes = AllByteValues(4);
    server.Serve("/data.bin", bytes, "application/octet-stream");

    auto response = net::Fetch(server.Url("/data.bin"));
    ASSERT_TRUE(response);
    EXPECT_TRUE(response->complete) << response->error;
    EXPECT_TRUE(net::IsOk(*response));
    EXPECT_EQ(response->status, 200);
    EXPECT_EQ(response->contentType, "application/octet-stream");
    EXPECT_EQ(response->url, server.Url("/data.bin"));
    EXPECT_EQ(response->finalUrl, server.Url("/data.bin"));
    EXPECT_EQ(response->body->ReadAll(), bytes);
    // Compares pointers: the cache holds the very object that Fetch returned, not an equal copy.
    EXPECT_EQ(DownloadCache::Instance().Lookup(server.Url("/data.bin")), response);
}

// An https peer is checked against the system's certificates, or against
// those the options name (as SSL_CERT_FILE sets them at start): a
// self-signed server is refused until its certificate is trusted.
TEST_F(TransferTest, HttpsPeerIsTrustedOnlyWithItsCertificate)
{
    testing_support::TestCertificate certificate;
    TestServer server({}, &certificate);
    server.Serve("/page.html", "<p>over TLS</p>");
    ASSERT_EQ(server.Url("/page.html").rfind("https://", 0), 0u);

    auto refused = net::Fetch(server.Url("/page.html"));
    ASSERT_TRUE(refused);
    EXPECT_FALSE(net::IsOk(*refused));
    EXPECT_NE(refused->error.find("certificate"), std::string::npos) << refused->error;

    net::CurrentTransferOptions().caFile = certificate.CertificateFile();
    DownloadCache::Instance().Clear();
    auto trusted = net::Fetch(server.Url("/page.html"));
    ASSERT_TRUE(trusted);
    ASSERT_TRUE(net::IsOk(*trusted)) << trusted->error;
    EXPECT_EQ(trusted->body->ReadAll(), "<p>over TLS</p>");
}

TEST_F(TransferTest, BrowserUserAgentIsSent)
{
    // Written by the handler on a server thread and read by the test, hence the mutex on both
    // sides.
    std::string seen;
    std::mutex lock;
    TestServer server([&](httplib::Server& s) {
        s.Get("/agent", [&](const httplib::Request& request, httplib::Response& reply) {
            std::lock_guard guard(lock);
            seen = request.get_header_value("User-Agent");
            reply.set_content("ok", "text/plain");
        });
    });
    ASSERT_TRUE(net::IsOk(*net::Fetch(server.Url("/agent"))));
    std::lock_guard guard(lock);
    EXPECT_EQ(seen, net::BrowserUserAgent());
    // rfind with position 0 can match only at the start, so this is a test for a prefix.
    EXPECT_EQ(seen.rfind("Mozilla/5.0 (", 0), 0u) << seen;
}

TEST_F(TransferTest, LargeBodyIsKeptInACacheFileAndReadsBack)
{
    TestServer server;
    const std::string bytes = AllByteValues(3 * 4096 + 7); // just over 3 MiB
    ASSERT_GT(bytes.size(), net::BodyWriter::kMemoryLimit);
    server.Serve("/big.bin", bytes, "application/octet-stream");

    // Taken before the transfer, because only the difference counts. The extra descriptor is
    // expected while `response` is still alive.
    const int filesBefore = OpenCacheFiles();
    auto response = net::Fetch(server.Url("/big.bin"));
    ASSERT_TRUE(response->complete) << response->error;
    EXPECT_EQ(OpenCacheFiles(), filesBefore + 1);
    ASSERT_EQ(response->body->Size(), bytes.size());

    // Reads at an offset across the memory threshold and at the very end.
    char chunk[300];
    // The 300 bytes read start 100 below the memory limit and end 200 above it.
    const std::uint64_t offset = net::BodyWriter::kMemoryLimit - 100;
    ASSERT_EQ(response->body->Read(offset, chunk, sizeof chunk), sizeof chunk);
    EXPECT_EQ(std::string(chunk, sizeof chunk), bytes.substr(offset, sizeof chunk));
    // A read that reaches past the end gives what is left, here 5 bytes, and one starting exactly
    // at the end gives 0. Neither is an error.
    EXPECT_EQ(response->body->Read(bytes.size() - 5, chunk, sizeof chunk), 5u);
    EXPECT_EQ(response->body->Read(bytes.size(), chunk, sizeof chunk), 0u);
    EXPECT_EQ(response->body->ReadAll(), bytes);
}

// A cache file that cannot take the body (a file-size limit plays the full
// disk) makes the transfer fail with the reason, whether the write that
// fails is one during the transfer or the last block at its end; what was
// stored is never taken for the whole body.
TEST_F(TransferTest, BodyTheCacheFileCannotTakeIsIncomplete)
{
    TestServer server;
    const std::size_t spilled = net::BodyWriter::kMemoryLimit + 1;  // first write: the memory's bytes
    // The first write of `spilled` bytes fits under both limits, so the failure comes later. The
    // first body runs on far past its limit while data is still arriving; the second ends only 90
    // KiB beyond its own.
    struct Case {
        const char* path;
        std::size_t size;   // of the body
        std::size_t limit;  // of any file this process writes
    } cases[] = {
        {"/cut-while-running.bin", 3 * 1024 * 1024, spilled + 300 * 1024},
        {"/cut-at-the-end.bin", spilled + 100 * 1024, spilled + 10 * 1024},
    };
    rlimit before {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
    // By default SIGXFSZ ends the process. Ignored, it lets the write past the limit fail with an
    // error that the transfer can report.
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        server.Serve(c.path, std::string(c.size, 'b'), "application/octet-stream");
        // Only the soft limit is lowered. The hard limit stays as it was, so the process may raise
        // the soft one again afterwards.
        rlimit limited = before;
        limited.rlim_cur = c.limit;
        // The limit holds for every file the process writes, so it is in force only around the
        // Fetch and is lifted before the expectations below can write any output.
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
        auto response = net::Fetch(server.Url(c.path));
        ::setrlimit(RLIMIT_FSIZE, &before);
        EXPECT_FALSE(response->complete);
        EXPECT_NE(response->error.find("could not be stored"), std::string::npos) << response->error;
        EXPECT_LT(response->body->Size(), c.size);
    }
    std::signal(SIGXFSZ, previous);
}

TEST_F(TransferTest, ErrorStatusIsKeptButNotOk)
{
    TestServer server;
    auto response = net::Fetch(server.Url("/missing.png"));
    // `complete` tells whether the whole answer arrived, whatever its status; IsOk looks at the
    // status as well, so a 404 is complete but not ok.
    EXPECT_TRUE(response->complete) << response->error;
    EXPECT_EQ(response->status, 404);
    EXPECT_FALSE(net::IsOk(*response));
    EXPECT_EQ(response->body->ReadAll(), "not found");

    // Kept: asking again does not go back to the server.
    EXPECT_EQ(net::Fetch(server.Url("/missing.png")), response);
    EXPECT_EQ(server.Hits("/missing.png"), 1);
}

TEST_F(TransferTest, RedirectIsFollowedAndStoredUnderBothAddresses)
{
    TestServer server([](httplib::Server& s) {
        s.Get("/old.css", [](const httplib::Request&, httplib::Response& reply) {
            reply.set_redirect("/new.css", 302);
        });
    });
    server.Serve("/new.css", "body{}", "text/css");

    auto response = net::Fetch(server.Url("/old.css"));
    EXPECT_TRUE(net::IsOk(*response)) << response->error;
    EXPECT_EQ(response->url, server.Url("/old.css"));
    EXPECT_EQ(response->finalUrl, server.Url("/new.css"));
    EXPECT_EQ(response->body->ReadAll(), "body{}");

    // The final address was never asked for directly, yet it gives the same object, and the one
    // hit is the one the redirect caused.
    EXPECT_EQ(net::Fetch(server.Url("/new.css")), response);
    EXPECT_EQ(server.Hits("/new.css"), 1);
}

TEST_F(TransferTest, RedirectLoopEndsIncomplete)
{
    // The first request and three followed redirects make the 4 hits expected below.
    net::CurrentTransferOptions().maxRedirects = 3;
    TestServer server([](httplib::Server& s) {
        s.Get("/loop", [](const httplib::Request&, httplib::Response& reply) {
            reply.set_redirect("/loop", 302);
        });
    });
    auto response = net::Fetch(server.Url("/loop"));
    EXPECT_FALSE(response->complete);
    EXPECT_FALSE(response->error.empty());
    EXPECT_EQ(server.Hits("/loop"), 4);
}

TEST_F(TransferTest, ConnectionCutMidBodyIsIncomplete)
{
    TestServer server([](httplib::Server& s) {
        s.Get("/cut.jpg", [](const httplib::Request&, httplib::Response& reply) {
            reply.set_content_provider(1000, "image/jpeg",
                [](size_t offset, size_t, httplib::DataSink& sink) {
                    // The reply announces 1000 bytes. The first call, at offset 0, sends 500 of
                    // them, and the next one breaks off.
                    if (offset > 0) return false; // drops the connection
                    std::string half(500, 'x');
                    sink.write(half.data(), half.size());
                    return true;
                });
        });
    });
    auto response = net::Fetch(server.Url("/cut.jpg"));
    EXPECT_FALSE(response->complete);
    EXPECT_FALSE(net::IsOk(*response));
    EXPECT_FALSE(response->error.empty());
    // What arrived before the cut stays readable, so a body with data in it does not by itself
    // mean success.
    EXPECT_EQ(response->body->Size(), 500u);
}

TEST_F(TransferTest, StalledServerIsCutOffByTheStallTimeOut)
{
    net::CurrentTransferOptions().stallTimeoutSeconds = 1;
    // Declared before the server, so it is destroyed after it and the handler can still read it
    // while the server shuts down.
    std::atomic<bool> release {false};
    TestServer server([&](httplib::Server& s) {
        s.Get("/stall", [&](const httplib::Request&, httplib::Response& reply) {
            // A sized body: the server does not compress it, so the first
            // bytes go out at once.
            reply.set_content_provider(1000, "text/plain",
                [&](size_t offset, size_t, httplib::DataSink& sink) {
                    if (offset == 0) {
                        // One byte: libcurl averages the speed over a few
                        // seconds, so more would delay the cut.
                        sink.write("x", 1);
                        return true;
                    }
                    // Then nothing, until the test is over (at most 10 s).
                    for (int i = 0; i < 200 && !release; ++i)
                        std::this_thread::sleep_for(std::chrono::milliseconds(50));
                    return false;
                });
        });
    });
    auto response = net::Fetch(server.Url("/stall"));
    // Lets the waiting handler leave its loop at the next 50 ms step instead of sitting out its
    // full time.
    release = true;
    EXPECT_FALSE(response->complete);
    EXPECT_FALSE(response->error.empty());
    EXPECT_EQ(response->body->ReadAll(), "x") << response->error;
}

// Serves "/page" at once and "/slow/N" only once `count` of those are being
// served at the same time (or after a few seconds): transfers that do not
// overlap see one at a time. Most() is how many were served at once.
class OverlapServer {
public:
    explicit OverlapServer(int count)
        : count_(count), server_([this](httplib::Server& s) {
              s.Get("/page", [](const httplib::Request&, httplib::Response& reply) {
                  reply.set_content("page", "text/plain");
              });
              s.Get(R"(/slow/\d+)", [this](const httplib::Request& request, httplib::Response& reply) {
                  std::unique_lock guard(lock_);
                  most_ = std::max(most_, ++inFlight_);
                  changed_.notify_all();
                  changed_.wait_for(guard, std::chrono::seconds(3), [this] { return most_ >= count_; });
                  --inFlight_;
                  reply.set_content(request.path, "text/plain");
              });
          })
    {
    }
    std::string Url(const std::string& path) const { return server_.Url(path); }
    std::string Slow(int i) const { return Url("/slow/" + std::to_string(i)); }
    int Most()
    {
        std::lock_guard guard(lock_);
        return most_;
    }

private:
    const int count_;
    std::mutex lock_;
    std::condition_variable changed_;
    int inFlight_ = 0;
    int most_ = 0;
    TestServer server_;
};

TEST_F(TransferTest, SlowResponsesOverlap)
{
    constexpr int kCount = 6;
    OverlapServer server(kCount);
    std::vector<std::string> urls;
    for (int i = 0; i < kCount; ++i) urls.push_back(server.Slow(i));

    auto responses = net::FetchAll(urls);
    ASSERT_EQ(responses.size(), urls.size());
    for (int i = 0; i < kCount; ++i) {
        EXPECT_TRUE(net::IsOk(*responses[i]));
        EXPECT_EQ(responses[i]->body->ReadAll(), "/slow/" + std::to_string(i));
    }
    EXPECT_EQ(server.Most(), kCount);
}

TEST_F(TransferTest, WhatTheAnswerOfALoneAddressBringsStillOverlaps)
{
    // A run that starts with one address runs it on its own thread; the
    // addresses its answer adds must still be transferred side by side, as
    // a page's are after the page itself, and their callbacks still run on
    // the thread that runs the queue.
    constexpr int kCount = 6;
    OverlapServer server(kCount);
    net::TransferQueue queue;
    const std::thread::id runner = std::this_thread::get_id();
    std::vector<std::string> answers;
    bool elsewhere = false;
    queue.Add(server.Url("/page"), [&](const std::shared_ptr<const CachedResponse>& page) {
        answers.push_back(page->body->ReadAll());
        for (int i = 0; i < kCount; ++i)
            queue.Add(server.Slow(i), [&](const std::shared_ptr<const CachedResponse>& r) {
                elsewhere = elsewhere || std::this_thread::get_id() != runner;
                answers.push_back(net::IsOk(*r) ? r->body->ReadAll() : "failed");
            });
    });
    queue.Run();

    ASSERT_EQ(answers.size(), kCount + 1u);
    EXPECT_EQ(answers.front(), "page");
    std::sort(answers.begin() + 1, answers.end());
    for (int i = 0; i < kCount; ++i) EXPECT_EQ(answers[i + 1], "/slow/" + std::to_string(i));
    EXPECT_FALSE(elsewhere);
    EXPECT_EQ(server.Most(), kCount);
}

TEST_F(TransferTest, EachAddressIsTransferredOnce)
{
    TestServer server;
    server.Serve("/a.gif", "GIF89a", "image/gif");
    server.Serve("/b.gif", "GIF87a", "image/gif");

    // Four callbacks are due from three Adds before Run: two for a.gif, one for b.gif, and one for
    // the a.gif that b.gif's callback queues. Run has to answer that late one too before it
    // returns, while the server sees each address once.
    net::TransferQueue queue;
    std::vector<std::shared_ptr<const CachedResponse>> seen;
    auto keep = [&](const std::shared_ptr<const CachedResponse>& r) { seen.push_back(r); };
    queue.Add(server.Url("/a.gif"), keep);
    queue.Add(server.Url("/a.gif"), keep);
    // A callback may queue more, including an address already answered.
    queue.Add(server.Url("/b.gif"), [&](const std::shared_ptr<const CachedResponse>& r) {
        seen.push_back(r);
        queue.Add(server.Url("/a.gif"), keep);
    });
    queue.Run();

    ASSERT_EQ(seen.size(), 4u);
    for (const auto& r : seen) EXPECT_TRUE(net::IsOk(*r));
    EXPECT_EQ(server.Hits("/a.gif"), 1);
    EXPECT_EQ(server.Hits("/b.gif"), 1);

    // Another queue, later in the same process, uses the cache.
    EXPECT_EQ(net::Fetch(server.Url("/a.gif"))->body->ReadAll(), "GIF89a");
    EXPECT_EQ(server.Hits("/a.gif"), 1);
}

TEST_F(TransferTest, AQueueGoesOnWithTheConnectionsOfTheLastWhenAskedWhileDescriptorsAreToSpare)
{
    std::mutex lock;
    std::vector<int> ports;  // the client's port of each request, in turn
    TestServer server([&](httplib::Server& s) {
        s.Get(R"(/n/\d+)", [&](const httplib::Request& request, httplib::Response& response) {
            {
                std::lock_guard guard(lock);
                ports.push_back(request.remote_port);
            }
            response.set_content("<p>", "text/html");
        });
    });
    auto fetch = [&](int n) {
        net::TransferQueue queue;
        bool ok = false;
        queue.Add(server.Url("/n/" + std::to_string(n)), [&](const auto& r) { ok = net::IsOk(*r); });
        queue.Run();
        EXPECT_TRUE(ok) << n;
    };
    fetch(1);  // not asked: its connection goes with it
    net::CurrentTransferOptions().keepConnections = true;
    fetch(2);
    fetch(3);
    // With few descriptors to spare, a queue's connections go with it.
    rlimit saved {};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    int open = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        (void)entry;
        ++open;
    }
    rlimit tight = saved;
    tight.rlim_cur = static_cast<rlim_t>(open + 40);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &tight), 0);
    fetch(4);
    fetch(5);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &saved), 0);
    std::lock_guard guard(lock);
    ASSERT_EQ(ports.size(), 5u);
    EXPECT_NE(ports[1], ports[0]) << "a connection was kept unasked";
    EXPECT_EQ(ports[2], ports[1]) << "the queue connected anew";
    EXPECT_EQ(ports[3], ports[2]);
    EXPECT_NE(ports[4], ports[3]) << "a connection was kept with few descriptors to spare";
}

TEST_F(TransferTest, AddressesThatCannotBeTransferredGiveAReason)
{
    // A port nobody listens on: bind one, note it, close it.
    int closedPort = 0;
    {
        TestServer gone;
        closedPort = gone.Port();
    }
    const struct {
        std::string url;
        const char* why;
    } cases[] = {
        {"http://127.0.0.1:" + std::to_string(closedPort) + "/x.png", "refused connection"},
        {"file:///etc/passwd", "scheme the browser layer does not transfer"},
        {"gopher://127.0.0.1/x", "unknown scheme"},
        {"http://", "no host"},
        {"not an address", "no scheme"},
    };
    std::vector<std::string> urls;
    for (const auto& c : cases) urls.push_back(c.url);
    auto responses = net::FetchAll(urls);
    // An address that cannot be transferred still gets a response at its own index, with a body
    // that exists but is empty, so callers need no null check for these cases.
    for (std::size_t i = 0; i < urls.size(); ++i) {
        SCOPED_TRACE(cases[i].url + " (" + cases[i].why + ")");
        ASSERT_TRUE(responses[i]);
        EXPECT_FALSE(responses[i]->complete);
        EXPECT_FALSE(net::IsOk(*responses[i]));
        EXPECT_FALSE(responses[i]->error.empty());
        EXPECT_EQ(responses[i]->body->Size(), 0u);
    }
}

TEST_F(TransferTest, BodiesPastTheBoundsFailWithTheReason)
{
    const net::ContentLimits saved = net::CurrentContentLimits();
    net::CurrentContentLimits().maxBodyBytes = 4000;
    TestServer server([](httplib::Server& s) {
        // No length announced: the body is refused as it grows past.
        s.Get("/chunked.bin", [](const httplib::Request&, httplib::Response& response) {
            response.set_chunked_content_provider("application/octet-stream", [](size_t, httplib::DataSink& sink) {
                const std::string piece(1000, 'c');
                for (int i = 0; i < 5; ++i) sink.write(piece.data(), piece.size());
                sink.done();
                return true;
            });
        });
    });
    server.Serve("/fits.bin", std::string(4000, 'f'), "application/octet-stream");
    server.Serve("/long.bin", std::string(4001, 'l'), "application/octet-stream");
    auto responses =
        net::FetchAll({server.Url("/fits.bin"), server.Url("/long.bin"), server.Url("/chunked.bin")});
    net::CurrentContentLimits() = saved;
    EXPECT_TRUE(net::IsOk(*responses[0])) << responses[0]->error;
    EXPECT_FALSE(responses[1]->complete);
    // Announced longer than the bound, it is refused before it comes.
    EXPECT_EQ(responses[1]->error, "the body is announced as longer than 4000 bytes, the bound for one body");
    EXPECT_FALSE(responses[2]->complete);
    EXPECT_EQ(responses[2]->error, "the body grew past 4000 bytes, the bound for one body");
}

TEST_F(TransferTest, CancelEndsEveryTransferAtOnceAndKeepsNothing)
{
    std::atomic<bool> released {false};
    TestServer server([&](httplib::Server& s) {
        s.Get("/slow/.*", [&](const httplib::Request&, httplib::Response& response) {
            response.set_content_provider(1000, "text/plain", [&](size_t, size_t, httplib::DataSink& sink) {
                // One byte every 50 ms keeps data trickling in, so it is the cancel check that has
                // to end these transfers. `released` makes the handlers stop once the test has its
                // answer.
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                return !released && sink.write("x", 1);
            });
        });
    });
    std::vector<std::string> urls;
    for (int i = 0; i < 20; ++i) urls.push_back(server.Url("/slow/" + std::to_string(i)));  // more than run at once

    const auto start = std::chrono::steady_clock::now();
    std::vector<std::shared_ptr<const CachedResponse>> responses;
    {
        // The condition applies while this object lives, so FetchAll has to run inside the block.
        // It turns true 300 ms after `start`. `responses` is declared outside so that the results
        // remain afterwards.
        net::TransferCancelScope cancel(
            [&] { return std::chrono::steady_clock::now() - start > std::chrono::milliseconds(300); });
        responses = net::FetchAll(urls);
    }
    const auto took = std::chrono::steady_clock::now() - start;
    released = true;
    EXPECT_LT(took, std::chrono::seconds(3));  // each body alone would take 50 seconds
    for (std::size_t i = 0; i < urls.size(); ++i) {
        SCOPED_TRACE(urls[i]);
        EXPECT_FALSE(responses[i]->complete);
        // Transfers still waiting for their turn get the same reason as those cut off while
        // running.
        EXPECT_EQ(responses[i]->error, net::kCancelledReason);
        // Unlike the 404 above, a cancelled response is not cached, so the cancellation does not
        // stand as the answer for that address.
        EXPECT_FALSE(DownloadCache::Instance().Lookup(urls[i]));
    }
}

} // namespace
