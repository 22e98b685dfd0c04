// The save command against hostile servers and unlucky conditions: the real
// program in a child process, with limits set there (memory, file size), a
// small server of the test's own on 127.0.0.1, and the files it leaves.
#include "tests/host/hostile_support.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_server.h"

#include <brotli/encode.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using hostile_testing::kSanitized;
using hostile_testing::SavedText;
using testing_support::HostProgram;
using testing_support::ProgramOptions;
using testing_support::ProgramResult;
using testing_support::ReadFileBytes;
using testing_support::RunProgram;
using testing_support::TempDir;
using testing_support::TestServer;
using testing_support::WriteFileBytes;

constexpr std::size_t kMiB = 1024 * 1024;

// `count` bytes of one kind, written out in pieces as the client reads them:
// a body far larger than anything the test holds.
void ServeGenerated(httplib::Response& response, std::size_t count, const std::string& head, char fill,
                    const char* type)
{
    response.set_content_provider(count, type, [head, fill](size_t offset, size_t length, httplib::DataSink& sink) {
        std::string piece(std::min<size_t>(length, 64 * 1024), fill);
        for (size_t i = offset; i < head.size() && i - offset < piece.size(); ++i) piece[i - offset] = head[i];
        return sink.write(piece.data(), piece.size());
    });
}

// `megabytes` of blanks compressed with gzip (a few tens of KB on the wire).
std::string GzipBomb(std::size_t megabytes)
{
    const std::string blanks(kMiB, ' ');
    z_stream stream {};
    deflateInit2(&stream, 9, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY);
    std::string out;
    std::vector<unsigned char> buffer(64 * 1024);
    for (std::size_t i = 0; i < megabytes; ++i) {
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(blanks.data()));
        stream.avail_in = static_cast<uInt>(blanks.size());
        const int flush = i + 1 == megabytes ? Z_FINISH : Z_NO_FLUSH;
        int result = Z_OK;
        do {
            stream.next_out = buffer.data();
            stream.avail_out = static_cast<uInt>(buffer.size());
            result = deflate(&stream, flush);
            out.append(reinterpret_cast<char*>(buffer.data()), buffer.size() - stream.avail_out);
        } while (stream.avail_out == 0 || (flush == Z_FINISH && result != Z_STREAM_END));
    }
    deflateEnd(&stream);
    return out;
}

// `megabytes` of blanks compressed with brotli (ratios in the thousands).
std::string BrotliBomb(std::size_t megabytes)
{
    const std::string blanks(kMiB, ' ');
    BrotliEncoderState* state = BrotliEncoderCreateInstance(nullptr, nullptr, nullptr);
    BrotliEncoderSetParameter(state, BROTLI_PARAM_QUALITY, 1);
    BrotliEncoderSetParameter(state, BROTLI_PARAM_LGWIN, 24);
    std::string out;
    std::vector<uint8_t> buffer(64 * 1024);
    for (std::size_t i = 0; i < megabytes; ++i) {
        const auto operation = i + 1 == megabytes ? BROTLI_OPERATION_FINISH : BROTLI_OPERATION_PROCESS;
        std::size_t availableIn = blanks.size();
        const uint8_t* nextIn = reinterpret_cast<const uint8_t*>(blanks.data());
        while (availableIn > 0 || (operation == BROTLI_OPERATION_FINISH && !BrotliEncoderIsFinished(state))) {
            std::size_t availableOut = buffer.size();
            uint8_t* nextOut = buffer.data();
            BrotliEncoderCompressStream(state, operation, &availableIn, &nextIn, &availableOut, &nextOut, nullptr);
            out.append(reinterpret_cast<char*>(buffer.data()), buffer.size() - availableOut);
        }
    }
    BrotliEncoderDestroyInstance(state);
    return out;
}

// `count` characters of base64 text from a fixed pseudo-random sequence:
// what an encoded picture looks like, which compression cannot shrink much.
std::string RandomBase64(std::size_t count)
{
    static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text(count, 'A');
    std::uint64_t state = 88172645463325252ull;
    for (char& c : text) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        c = kDigits[state & 63];
    }
    return text;
}

// Every file below `folder` (names relative to it) with its size.
std::map<std::string, std::uintmax_t> FilesIn(const fs::path& folder)
{
    std::map<std::string, std::uintmax_t> files;
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(folder, error); !error && it != fs::recursive_directory_iterator();
         ++it)
        if (it->is_regular_file() || it->is_symlink())
            files[fs::relative(it->path(), folder).string()] = it->is_regular_file() ? it->file_size() : 0;
    return files;
}

int CountLines(const std::string& text) { return static_cast<int>(std::count(text.begin(), text.end(), '\n')); }

class HostilePages : public ::testing::Test {
protected:
    ProgramResult Save(const std::string& url, const std::string& file, std::vector<std::string> extra = {},
                       ProgramOptions options = {})
    {
        return hostile_testing::SaveAsAUserDoes(config, url, file, std::move(extra), std::move(options));
    }

    // Sends SIGINT to the program once `path` has been asked for.
    std::function<void(pid_t)> InterruptAfterRequestFor(const std::string& path)
    {
        return [this, path](pid_t program) {
            const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            while (server.Hits(path) == 0 && std::chrono::steady_clock::now() < limit)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            interruptedAt = std::chrono::steady_clock::now();
            kill(program, SIGINT);
        };
    }

    // A body that comes one byte every 100 ms until the test ends: a 60-byte
    // body would take six seconds, a page far longer than any test runs.
    void Trickle(httplib::Response& response, const char* type)
    {
        response.set_content_provider(100000, type, [this](size_t, size_t, httplib::DataSink& sink) {
            for (int i = 0; i < 10 && !released; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
            return !released && sink.write("<", 1);
        });
    }

    void TearDown() override { released = true; }

    std::atomic<bool> released {false};
    std::chrono::steady_clock::time_point interruptedAt;
    TempDir dir;
    TempDir config;
    TestServer server {[this](httplib::Server& s) {
        s.Get("/huge/sheet.css", [](const httplib::Request&, httplib::Response& r) {
            ServeGenerated(r, 80 * kMiB, "", 'a', "text/css");
        });
        s.Get("/huge/photo.png", [](const httplib::Request&, httplib::Response& r) {
            ServeGenerated(r, 300 * kMiB, "\x89PNG\r\n\x1a\n", '\0', "image/png");
        });
        s.Get("/slow/page.html", [this](const httplib::Request&, httplib::Response& r) { Trickle(r, "text/html"); });
        s.Get("/slow/movie.swf", [this](const httplib::Request&, httplib::Response& r) {
            Trickle(r, "application/x-shockwave-flash");
        });
    }};
};

TEST_F(HostilePages, MemoryStaysBoundedWhateverThePageServes)
{
    // Served whole over the loopback: an 80 MB style sheet (past the text
    // bound, so saved unchanged and not analysed) and a 300 MB image; small
    // on the wire: a gzip and a brotli body that would decode to 32 MB and
    // 256 MB of blanks.
    const std::string gzip = GzipBomb(32);
    const std::string brotli = BrotliBomb(256);
    TestServer bombs([&](httplib::Server& s) {
        s.Get("/gzip.css", [&](const httplib::Request&, httplib::Response& r) {
            r.set_header("Content-Encoding", "gzip");
            r.set_content(gzip, "text/css");
        });
        s.Get("/brotli.css", [&](const httplib::Request&, httplib::Response& r) {
            r.set_header("Content-Encoding", "br");
            r.set_content(brotli, "text/css");
        });
    });
    std::string page = "<html><head><link rel=stylesheet href=sheet.css>"
                       "<link rel=stylesheet href=" + bombs.Url("/gzip.css") + ">"
                       "<link rel=stylesheet href=" + bombs.Url("/brotli.css") + "></head>"
                       "<body><img src=photo.png><p>kept</p></body></html>";
    server.Serve("/huge/page.html", page);
    ASSERT_LT(gzip.size() + brotli.size(), 200 * 1024u);

    ProgramOptions options;
    constexpr rlim_t kLimit = 256 * kMiB;  // less than the image alone
    if (!kSanitized) options.limits.push_back({RLIMIT_AS, kLimit});
    const std::string file = dir / "huge.htm";
    const ProgramResult run = Save(server.Url("/huge/page.html"), file, {}, options);

    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_LT(run.maxResidentKb, static_cast<long>((kSanitized ? 3 : 1) * kLimit / 1024)) << "KB held at most";
    EXPECT_NE(SavedText(file).find("<p>kept</p>"), std::string::npos);
    const auto files = FilesIn(dir / "huge_files");
    EXPECT_EQ(files.at("sheet.css"), 80 * kMiB);
    EXPECT_EQ(files.at("photo.png"), 300 * kMiB);
    EXPECT_EQ(files.size(), 2u);
    // Each bomb failed its item with the reason; the rest of the page is saved.
    EXPECT_NE(run.err.find("saved 3 of 5 files; 2 failed:"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(bombs.Url("/gzip.css") + ": the body expands more than 200 times"), std::string::npos);
    EXPECT_NE(run.err.find(bombs.Url("/brotli.css") + ": the body expands more than 200 times"), std::string::npos);
}

TEST_F(HostilePages, RunningOutOfMemoryEndsTheRunWithOneLineAndNothingHalfWritten)
{
    if (kSanitized) GTEST_SKIP() << "AddressSanitizer cannot run under an address-space limit";
    // A page within the text bound whose analysis needs more than the limit
    // allows; whichever stage runs out, the run stops cleanly.
    std::string page = "<html><body>";
    while (page.size() < 48 * kMiB) page += "<p class=x>" + std::string(200, 'w') + "</p>";
    page += "</body></html>";
    server.Serve("/big.html", page);
    const std::string file = dir / "big.htm";
    WriteFileBytes(file, "the earlier copy");

    ProgramOptions options;
    options.limits.push_back({RLIMIT_AS, 400 * kMiB});
    const ProgramResult run = Save(server.Url("/big.html"), file, {"--overwrite"}, options);

    EXPECT_EQ(run.signal, 0) << "ended by a signal";
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_EQ(CountLines(run.err), 1) << run.err;
    EXPECT_EQ(run.err.rfind("pagestower: ", 0), 0u) << run.err;
    EXPECT_EQ(ReadFileBytes(file), "the earlier copy");
    for (const auto& [name, size] : FilesIn(dir.Path())) {
        EXPECT_EQ(name.find(".part"), std::string::npos) << name;
        if (name != "big.htm") {
            EXPECT_NE(fs::path(name).extension(), ".htm") << name;
        }
    }
}

TEST_F(HostilePages, NoFrameOrPageTextIsLostWhileTheSaveReportsSuccess)
{
    // A frame holding a data: image of more than 10,000,000 characters, which
    // the XML engine takes only when told to, and a frame after it.
    const std::string data = "data:image/gif;base64," + RandomBase64(10'500'000);
    server.Serve("/frames/index.html",
                 "<html><frameset cols='50%,50%'><frame src=one.html><frame src=two.html></frameset></html>");
    server.Serve("/frames/one.html", "<html><body><img src=\"" + data + "\"></body></html>");
    server.Serve("/frames/two.html", "<html><body><p>the second frame</p></body></html>");
    // Every stage handles the 10 MB address whole, several times over: slow
    // under the sanitizers.
    ProgramOptions patient;
    patient.timeLimitSeconds = kSanitized ? 400 : 120;
    const ProgramResult framed = Save(server.Url("/frames/index.html"), dir / "framed.htm", {"--quiet"}, patient);
    EXPECT_EQ(framed.exitCode, 0) << framed.err;
    EXPECT_NE(SavedText(dir / "framed_files/one.htm").find(data), std::string::npos);
    EXPECT_NE(SavedText(dir / "framed_files/two.htm").find("the second frame"), std::string::npos);

    // A one-line page longer than the text bound is saved as it came.
    const std::string line = "<html><body><p>" + RandomBase64(20 * kMiB);
    server.Serve("/line.html", line);
    ProgramOptions options;
    if (!kSanitized) options.limits.push_back({RLIMIT_AS, 512 * kMiB});
    const ProgramResult longLine = Save(server.Url("/line.html"), dir / "line.htm", {"--max-text-size", "8"}, options);
    EXPECT_EQ(longLine.exitCode, 0) << longLine.err;
    EXPECT_TRUE(ReadFileBytes(dir / "line.htm") == line) << fs::file_size(dir / "line.htm") << " bytes";
    EXPECT_NE(longLine.err.find("line.htm: saved unchanged, larger than the 8 MiB bound"), std::string::npos)
        << longLine.err;
}

TEST_F(HostilePages, CancelAndFailureLeaveTheEarlierCopyAndNoHalfFiles)
{
    // Cancel while the save transfers a movie the browser did not load.
    server.Serve("/slow/index.html",
                 "<html><frameset><frame src=frame.html></frameset></html>");
    server.Serve("/slow/frame.html",
                 "<html><body><embed type='application/x-shockwave-flash' src=movie.swf></body></html>");
    const std::string file = dir / "page.htm";
    WriteFileBytes(file, "the earlier copy");
    ProgramOptions cancel;
    cancel.whileRunning = InterruptAfterRequestFor("/slow/movie.swf");
    const ProgramResult cancelled = Save(server.Url("/slow/index.html"), file, {"--overwrite"}, cancel);
    const auto answered = std::chrono::steady_clock::now() - interruptedAt;
    EXPECT_EQ(cancelled.exitCode, 130);
    // Nothing went into the folder, which is not left behind.
    EXPECT_EQ(cancelled.err, "pagestower: save cancelled; nothing was saved\n");
    // Answered while the movie still trickles (it would take hours).
    EXPECT_LT(answered, std::chrono::seconds(5));
    EXPECT_EQ(ReadFileBytes(file), "the earlier copy");
    EXPECT_EQ(FilesIn(dir.Path()), (std::map<std::string, std::uintmax_t> {{"page.htm", 16}}));

    // A failure writing the page (a file-size limit, as ulimit -f sets): a
    // write error, not a kill; the earlier copy stays, and where there was
    // none, none is left to block the next run.
    server.Serve("/long.html", "<html><body>" + std::string(4000, 'x') + "</body></html>");
    ProgramOptions small;
    small.limits.push_back({RLIMIT_FSIZE, 2000});
    const ProgramResult failed = Save(server.Url("/long.html"), file, {"--overwrite"}, small);
    EXPECT_EQ(failed.signal, 0);
    EXPECT_EQ(failed.exitCode, 3);
    EXPECT_EQ(failed.err, "pagestower: cannot write " + file + "\n");
    EXPECT_EQ(ReadFileBytes(file), "the earlier copy");
    const std::string fresh = dir / "fresh.htm";
    EXPECT_EQ(Save(server.Url("/long.html"), fresh, {}, small).exitCode, 3);
    EXPECT_FALSE(fs::exists(fresh));
    EXPECT_EQ(Save(server.Url("/long.html"), fresh, {"--quiet"}).exitCode, 0);
    for (const auto& [name, size] : FilesIn(dir.Path())) EXPECT_EQ(name.find(".part"), std::string::npos) << name;
}

TEST_F(HostilePages, ALinkAtThePageFileIsReplacedNeverFollowed)
{
    server.Serve("/page.html", "<html><body><p>saved</p></body></html>");
    WriteFileBytes(dir / "victim.txt", "the user's other file");
    fs::create_symlink(dir / "victim.txt", dir / "link.htm");
    fs::create_symlink(dir / "nowhere.txt", dir / "dangling.htm");
    for (const char* name : {"link.htm", "dangling.htm"}) {
        SCOPED_TRACE(name);
        const ProgramResult run = Save(server.Url("/page.html"), dir / name, {"--overwrite", "--quiet"});
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_FALSE(fs::is_symlink(dir / name));
        EXPECT_NE(SavedText(dir / name).find("<p>saved</p>"), std::string::npos);
    }
    EXPECT_EQ(ReadFileBytes(dir / "victim.txt"), "the user's other file");
    EXPECT_FALSE(fs::exists(dir / "nowhere.txt"));
}

TEST_F(HostilePages, ThePasswordIsNeverInAnyOutputAndGoesOnlyToItsOrigin)
{
    // Another origin (another port) that records what it was sent.
    std::vector<std::string> otherAuthorizations;
    std::mutex otherLock;
    TestServer other([&](httplib::Server& s) {
        s.Get(".*", [&](const httplib::Request& request, httplib::Response& response) {
            std::lock_guard guard(otherLock);
            otherAuthorizations.push_back(request.get_header_value("Authorization"));
            response.set_content("GIF89a", "image/gif");
        });
    });
    // The page's origin answers only with the user's credentials.
    std::atomic<int> refused {0};
    TestServer site([&](httplib::Server& s) {
        s.set_pre_routing_handler([&](const httplib::Request& request, httplib::Response& response) {
            if (request.get_header_value("Authorization") == "Basic YWxpY2U6c2VjcmV0") // alice:secret
                return httplib::Server::HandlerResponse::Unhandled;
            ++refused;
            response.status = 401;
            response.set_header("WWW-Authenticate", "Basic realm=\"site\"");
            return httplib::Server::HandlerResponse::Handled;
        });
    });
    site.Serve("/p.html", "<html><body><a href=next.html>next</a><img src=me.gif>"
                          "<img src=" + other.Url("/them.gif") + "><form action=find></form></body></html>");
    site.Serve("/me.gif", "GIF89a", "image/gif");
    const std::string address = "http://alice:secret@127.0.0.1:" + std::to_string(site.Port()) + "/p.html";

    const ProgramResult saved = Save(address, dir / "p.htm");
    EXPECT_EQ(saved.exitCode, 0) << saved.err;
    ProgramOptions withConfig;
    withConfig.environment = {"XDG_CONFIG_HOME=" + config.Path().string()};
    const ProgramResult info = RunProgram(HostProgram(), {"info", address}, withConfig);
    EXPECT_EQ(info.exitCode, 0) << info.err;
    const ProgramResult failed = Save(address + "-missing", dir / "q.htm");
    EXPECT_EQ(failed.exitCode, 8);

    std::string everything = saved.out + saved.err + info.out + info.err + failed.out + failed.err;
    for (const auto& [name, size] : FilesIn(dir.Path())) {
        everything += name + ReadFileBytes(dir.Path() / name);
        if (fs::path(name).extension() == ".htm") everything += SavedText(dir.Path() / name);
    }
    EXPECT_EQ(everything.find("secret"), std::string::npos);
    EXPECT_EQ(everything.find("alice"), std::string::npos);
    // The page's own resources came with the credentials; the other origin
    // never saw them.
    EXPECT_EQ(refused, 0);
    EXPECT_TRUE(fs::exists(dir / "p_files/me.gif"));
    std::lock_guard guard(otherLock);
    ASSERT_FALSE(otherAuthorizations.empty());
    for (const auto& authorization : otherAuthorizations) EXPECT_EQ(authorization, "");
}

TEST_F(HostilePages, LoadingShowsProgressAnswersACancelAndHasATimeBound)
{
    const std::string page = server.Url("/slow/page.html");
    const std::string nothingSaved = "; nothing was saved\n";
    ProgramOptions interrupt;
    interrupt.whileRunning = InterruptAfterRequestFor("/slow/page.html");
    const ProgramResult cancelled = Save(page, dir / "p.htm", {}, interrupt);
    EXPECT_LT(std::chrono::steady_clock::now() - interruptedAt, std::chrono::seconds(5));
    EXPECT_EQ(cancelled.exitCode, 130);
    EXPECT_EQ(cancelled.err, "pagestower: loading cancelled" + nothingSaved);

    const ProgramResult timedOut = Save(page, dir / "p.htm", {"--timeout", "1"});
    EXPECT_EQ(timedOut.exitCode, 4);
    EXPECT_EQ(timedOut.err, "pagestower: gave up after 1 seconds (--timeout)" + nothingSaved);

    const ProgramResult transfer = Save(page, dir / "p.htm", {"--transfer-timeout", "1"});
    EXPECT_EQ(transfer.exitCode, 4);
    EXPECT_EQ(transfer.err.rfind("pagestower: cannot load " + page + ": ", 0), 0u) << transfer.err;
    EXPECT_NE(transfer.err.find("imed out"), std::string::npos) << transfer.err;
    EXPECT_TRUE(FilesIn(dir.Path()).empty());
}

TEST_F(HostilePages, AddressesGoOutAsThePageWroteThem)
{
    // Every request line, as the server received it.
    std::vector<std::string> targets;
    std::mutex lock;
    TestServer site([&](httplib::Server& s) {
        s.Get(".*", [&](const httplib::Request& request, httplib::Response& response) {
            std::lock_guard guard(lock);
            targets.push_back(request.target);
            if (request.path == "/a/b/page.html")
                response.set_content("<html><body><img src=\"..%2F..%2Fsecret%2Fx.gif\">"
                                     "<img src='q\"uote.gif'><a href='..%2Fup.html'>up</a></body></html>",
                                     "text/html");
            else
                response.set_content("GIF89a", "image/gif");
        });
    });
    const ProgramResult run = Save(site.Url("/a/b/page.html"), dir / "p.htm", {"--quiet"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    std::lock_guard guard(lock);
    // An encoded "/" stays one: the image is asked for where the page put it.
    EXPECT_NE(std::find(targets.begin(), targets.end(), "/a/b/..%2F..%2Fsecret%2Fx.gif"), targets.end());
    EXPECT_NE(std::find(targets.begin(), targets.end(), "/a/b/q%22uote.gif"), targets.end());
    for (const std::string& target : targets) {
        EXPECT_EQ(target.find("secret/x.gif"), std::string::npos) << target;
        EXPECT_EQ(target.find('"'), std::string::npos) << target;
    }
    // The saved anchor keeps the encoded slash too.
    EXPECT_NE(SavedText(dir / "p.htm").find(site.Url("/a/b/..%2Fup.html")), std::string::npos)
        << SavedText(dir / "p.htm");
}

TEST_F(HostilePages, InternationalHostsGoOutInTheirAsciiForm)
{
    // The test server as the proxy: the request names the host as sent.
    std::string host;
    std::mutex lock;
    TestServer proxy([&](httplib::Server& s) {
        s.Get(".*", [&](const httplib::Request& request, httplib::Response& response) {
            std::lock_guard guard(lock);
            host = request.get_header_value("Host");
            response.set_content("<html><body><p>b\xC3\xBC" "cher</p></body></html>", "text/html; charset=utf-8");
        });
    });
    ProgramOptions options;
    options.environment = {"http_proxy=" + proxy.Url(""), "no_proxy=", "LC_ALL=C.UTF-8"};
    const ProgramResult run = Save("http://b\xC3\xBC" "cher.example/p.html", dir / "p.htm", {"--quiet"}, options);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    std::lock_guard guard(lock);
    EXPECT_EQ(host, "xn--bcher-kva.example");
}

TEST_F(HostilePages, WhatDidNotFitIsNamedInTheSummaryAndLeavesNoEmptyFile)
{
    // A file-size limit plays the full disk: the large image does not fit.
    const std::string longPath = "/long/" + std::string(3000, 'd') + "/logo.gif";
    server.Serve("/site/page.html", "<html><body><img src=small.gif><img src=large.gif>"
                                    "<img src=" + longPath + "><script src=app.js></script></body></html>");
    server.Serve("/site/small.gif", "GIF89a small", "image/gif");
    server.Serve("/site/large.gif", "GIF89a" + std::string(300 * 1024, 'L'), "image/gif");
    server.Serve(longPath, "GIF89a long", "image/gif");
    server.Serve("/site/app.js", "var a = 1;", "text/javascript");
    ProgramOptions full;
    full.limits.push_back({RLIMIT_FSIZE, 100 * 1024});

    const std::string url = server.Url("/site/page.html");
    const ProgramResult quiet = Save(url, dir / "q.htm", {"--quiet"}, full);
    EXPECT_EQ(quiet.exitCode, 0) << quiet.err;
    EXPECT_EQ(quiet.out, "");
    EXPECT_EQ(quiet.err, "pagestower: saved 4 of 5 files; 1 failed:\n  " + server.Url("/site/large.gif") +
                             ": cannot write " + (dir / "q_files/large.gif") + ": File too large\n");
    EXPECT_EQ(FilesIn(dir / "q_files"), (std::map<std::string, std::uintmax_t> {
                                            {"small.gif", 12}, {"logo.gif", 11}, {"app.js", 10}}));

    const ProgramResult told = Save(url, dir / "t.htm", {}, full);
    EXPECT_EQ(told.exitCode, 0);
    EXPECT_EQ(told.err, "pagestower: saved 4 of 5 files; 1 failed:\n  " + server.Url("/site/large.gif") +
                            ": cannot write " + (dir / "t_files/large.gif") + ": File too large\n");
    EXPECT_EQ(told.out.rfind("saved " + (dir / "t.htm"), 0), 0u) << told.out;
    // Without failures there is no summary.
    EXPECT_EQ(Save(url, dir / "all.htm", {"--quiet"}).err, "");
    EXPECT_EQ(Save(url, dir / "all2.htm").err, "");
}

} // namespace
