// The save command against servers whose answers are broken: the real
// program in a child process, a hostile server of the test's own on
// 127.0.0.1 (tests/support/raw_server.h) sending bytes no HTTP library
// would, and the files the save leaves. One bad answer fails its own file
// and nothing else; every file that could not be saved is named in the
// summary with its reason, and its links lead to the web.
#include "tests/support/raw_server.h"
#include "tests/host/hostile_support.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_server.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using hostile_testing::kSanitized;
using hostile_testing::SavedText;
using testing_support::ProgramOptions;
using testing_support::ProgramResult;
using testing_support::RawServer;
using testing_support::ReadFileBytes;
using testing_support::TempDir;
using testing_support::TestServer;
using testing_support::WriteFileBytes;

const std::string kGif("GIF89a\x01\x00\x01\x00\x00\x00\x00;", 14);
const std::string kPng("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x01\0\0\0\x01\x08\x06\0\0\0\x1f\x15\xc4\x89"
                       "\0\0\0\rIDATx\x9c" "c\xf8\xcf\xc0\xf0\x1f\0\x05\x00\x01\xff\x89\x99=\x1d\0\0\0\0IEND\xae" "B`\x82",
                       69);
const std::string kPdf = "%PDF-1.4\n1 0 obj<<>>endobj\ntrailer<<>>\n%%EOF\n";

// The value written after `before` in `html`, up to the closing quote.
std::string ValueAfter(const std::string& html, const std::string& before)
{
    const std::size_t at = html.find(before);
    if (at == std::string::npos) return "<" + before + " not found>";
    const std::size_t start = at + before.size();
    return html.substr(start, html.find('"', start) - start);
}

// A link as the file it leads to: percent escapes decoded, relative to
// the saved page's folder.
fs::path LinkedFile(const fs::path& page, const std::string& link)
{
    std::string path;
    for (std::size_t i = 0; i < link.size(); ++i) {
        if (link[i] == '%' && i + 2 < link.size()) {
            path += static_cast<char>(std::stoi(link.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            path += link[i];
        }
    }
    return page.parent_path() / path;
}

std::vector<std::string> FilesIn(const fs::path& folder)
{
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class HostileAnswers : public ::testing::Test {
protected:
    ProgramResult Save(const std::string& url, const std::string& file, std::vector<std::string> extra = {},
                       ProgramOptions options = {})
    {
        return hostile_testing::SaveAsAUserDoes(config, url, file, std::move(extra), std::move(options));
    }

    TempDir dir;
    TempDir config;
    RawServer raw;
};

TEST_F(HostileAnswers, AHeaderLineLibcurlRefusesFailsItsFileAloneNotTheRun)
{
    const std::string longHeader = "X-Long: " + std::string(200 * 1024, 'a') + "\r\n";
    raw.Answer("/long.gif", RawServer::Http(kGif, "image/gif", 200, longHeader));
    raw.Answer("/fifty.gif", RawServer::Http(kGif, "image/gif", 200, "X-Long: " + std::string(50 * 1024, 'a') + "\r\n"));
    raw.Answer("/page.html", RawServer::Http("<html><body><img alt=\"long\" src=\"long.gif\">"
                                             "<img alt=\"fifty\" src=\"fifty.gif\"></body></html>"));
    const ProgramResult run = Save(raw.Url("/page.html"), dir / "p.htm", {"--quiet"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "pagestower: saved 2 of 3 files; 1 failed:\n  " + raw.Url("/long.gif") +
                           ": the answer has a header line longer than 100 KB\n");
    EXPECT_EQ(FilesIn(dir / "p_files"), std::vector<std::string> {"fifty.gif"});
    EXPECT_EQ(ValueAfter(SavedText(dir / "p.htm"), "alt=\"long\" src=\""), raw.Url("/long.gif"));

    // The page's own answer: the save fails, in one line.
    raw.Answer("/long.html", RawServer::Http("<html></html>", "text/html", 200, longHeader));
    const ProgramResult page = Save(raw.Url("/long.html"), dir / "q.htm");
    EXPECT_EQ(page.exitCode, 4);
    EXPECT_EQ(page.err, "pagestower: cannot load " + raw.Url("/long.html") +
                            ": the answer has a header line longer than 100 KB\n");
}

TEST_F(HostileAnswers, EveryBrokenAnswerIsNamedWithItsReasonAndLinkedOnTheWeb)
{
    const std::string head200 = "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\n";
    struct Row {
        const char* name;
        const char* tag;    // how the page names it: "img", "iframe", "script", "link"
        std::string answer;
        std::string reason;  // the summary's reason begins so
        int holdMs = 0;
    };
    const Row rows[] = {
        {"404", "img", RawServer::Http("missing", "text/html", 404), "the server answered HTTP 404"},
        {"short", "img", head200 + "Content-Length: 4000\r\n\r\n" + kPng + std::string(51, 'x'),
         "the connection closed after 120 of 4000 bytes"},
        {"chunking", "img", head200 + "Transfer-Encoding: chunked\r\n\r\n5\r\nGIF89\r\nzz\r\nabc\r\n",
         "the body's chunked encoding is broken ("},
        {"cut-chunks", "img", head200 + "Transfer-Encoding: chunked\r\n\r\n5\r\nGIF89\r\n",
         "the connection closed after 5 bytes, before the body's end"},
        {"garbage", "img", std::string("\x00\x01garbage\r\n\r\nGIF89a", 20),
         "the server's answer is not HTTP (it has no status line)"},
        {"http09", "img", kGif, "the server's answer is not HTTP (it has no status line)"},
        {"nothing", "img", "", "the server closed the connection without an answer"},
        {"bound", "img", head200 + "Content-Length: 5368709120\r\n\r\n" + kPng,
         "the body is announced as longer than 4096 MiB, the bound for one body"},
        {"stalled", "img", head200 + "Content-Length: 100\r\n\r\nGIF89a", "Operation timed out after ", 4000},
        {"to-ftp", "img", "HTTP/1.1 302 Found\r\nLocation: ftp://127.0.0.1:1/x.gif\r\nContent-Length: 0\r\n\r\n",
         "refused a redirect to ftp://127.0.0.1:1/x.gif (only http: and https: are followed)"},
        {"to-file", "img", "HTTP/1.1 302 Found\r\nLocation: file:///etc/passwd\r\nContent-Length: 0\r\n\r\n",
         "refused a redirect to a local file (file:///etc/passwd)"},
        {"frame", "iframe", "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 900\r\n\r\n<html><body>",
         "the connection closed after 12 of 900 bytes"},
        {"script", "script", RawServer::Http("gone", "text/plain", 404), "the server answered HTTP 404"},
        {"sheet", "link", head200 + "Content-Length: 300\r\n\r\nbody {", "the connection closed after 6 of 300 bytes"},
    };
    std::string page = "<html><head>";
    std::string body;
    for (const Row& row : rows) {
        const std::string path = std::string("/") + row.name;
        raw.Answer(path, row.answer, std::chrono::milliseconds(row.holdMs));
        const std::string tag = row.tag;
        if (tag == "link") page += "<link data-row=\"" + std::string(row.name) + "\" href=\"" + row.name + "\" rel=stylesheet>";
        else if (tag == "script") page += "<script data-row=\"" + std::string(row.name) + "\" src=\"" + row.name + "\"></script>";
        else body += "<" + tag + " data-row=\"" + row.name + "\" src=\"" + row.name + "\">" + (tag == "iframe" ? "</iframe>" : "");
    }
    // A body longer than it announced is taken as announced, as browsers do.
    raw.Answer("/longer.gif", "HTTP/1.1 200 OK\r\nContent-Type: image/gif\r\nContent-Length: 14\r\n\r\n" + kGif + "EXTRA");
    raw.Answer("/ok.gif", RawServer::Http(kGif, "image/gif"));
    body += "<img data-row=\"longer\" src=\"longer.gif\"><img data-row=\"ok\" src=\"ok.gif\">";
    raw.Answer("/page.html", RawServer::Http(page + "</head><body>" + body + "</body></html>"));

    const std::size_t failed = std::size(rows);
    // The summary is printed with --quiet too.
    for (const bool quiet : {true, false}) {
        SCOPED_TRACE(quiet ? "quiet" : "not quiet");
        TempDir dir;
        std::vector<std::string> options {"--transfer-timeout", "1"};
        if (quiet) options.push_back("--quiet");
        const ProgramResult run = Save(raw.Url("/page.html"), dir / "p.htm", options);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.err.rfind("pagestower: saved 3 of " + std::to_string(failed + 3) + " files; " +
                                    std::to_string(failed) + " failed:\n", 0),
                  0u)
            << run.err;
        const std::string html = SavedText(dir / "p.htm");
        for (const Row& row : rows) {
            SCOPED_TRACE(row.name);
            const std::string address = raw.Url(std::string("/") + row.name);
            EXPECT_NE(run.err.find("\n  " + address + ": " + row.reason), std::string::npos) << run.err;
            const char* attribute = std::string(row.tag) == "link" ? "href" : "src";
            EXPECT_EQ(ValueAfter(html, "data-row=\"" + std::string(row.name) + "\" " + attribute + "=\""), address);
        }
        EXPECT_EQ(ReadFileBytes(dir / "p_files/longer.gif"), kGif);
        EXPECT_EQ(ValueAfter(html, "data-row=\"ok\" src=\""), "./p_files/ok.gif");
        EXPECT_EQ(FilesIn(dir / "p_files"), (std::vector<std::string> {"longer.gif", "ok.gif"}));
    }
}

TEST_F(HostileAnswers, AFrameShowingAPdfOrAPictureIsSavedAsThatFile)
{
    TestServer server;
    server.Serve("/f/doc", kPdf, "application/pdf");
    server.Serve("/f/picture.php", kPng, "image/png");
    // The bytes say PDF, whatever the type claims.
    server.Serve("/f/claims.html", kPdf, "text/html");
    server.Serve("/f/page.html", "<html><body><iframe title=\"pdf\" src=\"doc\"></iframe>"
                                 "<iframe title=\"png\" src=\"picture.php\"></iframe>"
                                 "<iframe title=\"claims\" src=\"claims.html\"></iframe></body></html>");
    const ProgramResult run = Save(server.Url("/f/page.html"), dir / "p.htm", {"--quiet"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const std::string html = SavedText(dir / "p.htm");
    EXPECT_EQ(ValueAfter(html, "title=\"pdf\" src=\""), "./p_files/doc.pdf");
    EXPECT_EQ(ValueAfter(html, "title=\"png\" src=\""), "./p_files/picture.png");
    EXPECT_EQ(ValueAfter(html, "title=\"claims\" src=\""), "./p_files/claims.pdf");
    EXPECT_EQ(ReadFileBytes(dir / "p_files/doc.pdf"), kPdf);
    EXPECT_EQ(ReadFileBytes(dir / "p_files/picture.png"), kPng);
    EXPECT_EQ(ReadFileBytes(dir / "p_files/claims.pdf"), kPdf);
    EXPECT_EQ(FilesIn(dir / "p_files"), (std::vector<std::string> {"claims.pdf", "doc.pdf", "picture.png"}));
}

TEST_F(HostileAnswers, APageAddressHoldingWhatRfc3986RefusesKeepsItsFrames)
{
    TestServer server;
    server.Serve("/simple", "<html><body><iframe src=\"inner.html\"></iframe></body></html>");
    server.Serve("/inner.html", "<html><body><img src=\"in.gif\"></body></html>");
    server.Serve("/in.gif", kGif, "image/gif");
    for (const char* query : {"x", "|", "{}", "^", "\\", "\"", "<>", "%", "%zz"}) {
        SCOPED_TRACE(query);
        const std::string address = server.Url("/simple") + "?v=" + query;
        TempDir out;
        const ProgramResult run = Save(address, out / "p.htm", {"--quiet"});
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(FilesIn(out / "p_files"), (std::vector<std::string> {"in.gif", "inner.htm"}));
        EXPECT_EQ(ValueAfter(SavedText(out / "p.htm"), "<iframe src=\""), "./p_files/inner.htm");
        // The archive keeps the frame and what it shows.
        const ProgramResult archive = Save(address, out / "p.mht", {"--quiet"});
        EXPECT_EQ(archive.exitCode, 0) << archive.err;
        const std::string mht = ReadFileBytes(out / "p.mht");
        EXPECT_NE(mht.find("Content-Location: " + server.Url("/inner.html")), std::string::npos);
        EXPECT_NE(mht.find("Content-Location: " + server.Url("/in.gif")), std::string::npos);
    }
}

TEST_F(HostileAnswers, WhatTheBoundsLeaveOutIsNamed)
{
    // Frames 17 deep, a page of 1001 frames, sheets importing 17 deep.
    TestServer server([](httplib::Server& s) {
        s.Get(R"(/deep/(\d+)\.html)", [](const httplib::Request& request, httplib::Response& response) {
            const int level = std::stoi(request.matches[1]);
            response.set_content("<html><body><iframe src=\"" + std::to_string(level + 1) + ".html\"></iframe></body></html>",
                                 "text/html");
        });
        s.Get(R"(/many/f(\d+)\.html)", [](const httplib::Request&, httplib::Response& response) {
            response.set_content("<html><body>f</body></html>", "text/html");
        });
        s.Get(R"(/sheets/(\d+)\.css)", [](const httplib::Request& request, httplib::Response& response) {
            const int level = std::stoi(request.matches[1]);
            response.set_content("@import \"" + std::to_string(level + 1) + ".css\";", "text/css");
        });
    });
    std::string many = "<html><body>";
    for (int i = 0; i <= 1000; ++i) many += "<iframe src=\"f" + std::to_string(i) + ".html\"></iframe>";
    server.Serve("/many/page.html", many + "</body></html>");
    server.Serve("/sheets/page.html", "<html><head><link rel=stylesheet href=\"1.css\"></head><body>s</body></html>");
    server.Serve("/names/page.html", "<html><body><img src=\"x.gif\"></body></html>");
    server.Serve("/names/x.gif", kGif, "image/gif");

    const ProgramResult deep = Save(server.Url("/deep/0.html"), dir / "deep.htm", {"--quiet"});
    EXPECT_EQ(deep.exitCode, 0) << deep.err;
    EXPECT_EQ(deep.err, "pagestower: saved 17 of 18 files; 1 failed:\n  " + server.Url("/deep/17.html") +
                            ": not loaded: frames nest at most 16 deep\n");
    EXPECT_NE(SavedText(dir / "deep_files/16.htm").find("<iframe src=\"" + server.Url("/deep/17.html") + "\">"),
              std::string::npos);

    ProgramOptions patient;
    patient.timeLimitSeconds = kSanitized ? 300 : 120;
    const ProgramResult wide = Save(server.Url("/many/page.html"), dir / "many.htm", {"--quiet"}, patient);
    EXPECT_EQ(wide.exitCode, 0) << wide.err;
    EXPECT_EQ(wide.err, "pagestower: saved 1001 of 1002 files; 1 failed:\n  " + server.Url("/many/f1000.html") +
                            ": not loaded: a page brings in at most 1000 frame documents\n");

    const ProgramResult sheets = Save(server.Url("/sheets/page.html"), dir / "sheets.htm", {"--quiet"});
    EXPECT_EQ(sheets.exitCode, 0) << sheets.err;
    // The linked sheet imports at depth 1, so 18.css would import at 17.
    EXPECT_NE(sheets.err.find("  " + server.Url("/sheets/18.css") + ": not loaded: style sheets import at most 16 deep\n"),
              std::string::npos)
        << sheets.err;

    // Every numbered name taken: the image has no name left.
    fs::create_directory(dir / "names_files");
    WriteFileBytes(dir / "names_files/x.gif", "");
    for (int n = 1; n <= 9999; ++n) WriteFileBytes(dir / ("names_files/x" + std::to_string(n) + ".gif"), "");
    const ProgramResult names = Save(server.Url("/names/page.html"), dir / "names.htm", {"--quiet"});
    EXPECT_EQ(names.exitCode, 0) << names.err;
    EXPECT_EQ(names.err, "pagestower: saved 1 of 2 files; 1 failed:\n  " + server.Url("/names/x.gif") +
                             ": no free file name left in the folder, or the path is too long\n");
    EXPECT_EQ(ValueAfter(SavedText(dir / "names.htm"), "<img src=\""), server.Url("/names/x.gif"));
}

TEST_F(HostileAnswers, ANameIsMadeOnceAndItsLinkWrittenFromIt)
{
    raw.Answer("/n/%FF%FE.gif", RawServer::Http(kGif, "image/gif"));
    raw.Answer("/n/a%00b.gif", RawServer::Http(kGif + "nul", "image/gif"));
    raw.Answer("/n/page.html", RawServer::Http("<html><body><img alt=\"bytes\" src=\"%FF%FE.gif\">"
                                               "<img alt=\"nul\" src=\"a%00b.gif\"></body></html>"));
    const ProgramResult run = Save(raw.Url("/n/page.html"), dir / "p.htm", {"--quiet"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(FilesIn(dir / "p_files"), (std::vector<std::string> {"%FF%FE.gif", "a%00b.gif"}));
    const std::string html = SavedText(dir / "p.htm");
    EXPECT_EQ(ReadFileBytes(LinkedFile(dir / "p.htm", ValueAfter(html, "alt=\"bytes\" src=\""))), kGif);
    EXPECT_EQ(ReadFileBytes(LinkedFile(dir / "p.htm", ValueAfter(html, "alt=\"nul\" src=\""))), kGif + "nul");
}

TEST_F(HostileAnswers, FewDescriptorsSlowTheTransfersButLoseNothing)
{
    // A keep-alive server, and a page of 300 images.
    TestServer server;
    std::string page = "<html><body>";
    for (int i = 0; i < 300; ++i) {
        const std::string name = "i" + std::to_string(i) + ".gif";
        server.Serve("/d/" + name, kGif, "image/gif");
        page += "<img src=\"" + name + "\">";
    }
    server.Serve("/d/page.html", page + "</body></html>");
    for (rlim_t descriptors : {20, 12}) {
        SCOPED_TRACE(descriptors);
        TempDir out;
        ProgramOptions options;
        options.limits.push_back({RLIMIT_NOFILE, descriptors});
        const ProgramResult run = Save(server.Url("/d/page.html"), out / "p.htm", {"--quiet"}, options);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        // The sanitizers report what they find on the error output.
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(FilesIn(out / "p_files").size(), 300u);
    }
}

TEST_F(HostileAnswers, FailuresOfTheSaveItselfSayWhatIsWrongInOneLine)
{
    TestServer server;
    server.Serve("/page.html", "<html><body>" + std::string(4000, 'x') + "</body></html>");
    const std::string url = server.Url("/page.html");

    // A place the user may not write to (the superuser writes anywhere but
    // in /sys) and a name whose folder's name is too long.
    std::string locked = "/sys";
    if (geteuid() != 0) {
        locked = dir / "locked";
        fs::create_directory(locked);
        fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
    }
    const ProgramResult readOnly = Save(url, locked + "/p.htm");
    EXPECT_EQ(readOnly.exitCode, 3);
    EXPECT_EQ(readOnly.err.rfind("Error: Sorry, cannot create folder, please, specify existing folder (" + locked +
                                     "/p_files: the ",
                                 0),
              0u)
        << readOnly.err;
    EXPECT_NE(readOnly.err.find("read-only)\n"), std::string::npos) << readOnly.err;
    const std::string longName = dir / (std::string(251, 'n') + ".htm");
    const ProgramResult tooLong = Save(url, longName);
    EXPECT_EQ(tooLong.exitCode, 3);
    EXPECT_EQ(tooLong.err, "Error: Sorry, cannot create folder, please, specify existing folder (" +
                               longName.substr(0, longName.size() - 4) +
                               "_files: its name is longer than 255 bytes, the most the file system takes)\n");

    // An archive that does not fit on the disk (a file-size limit plays
    // it): one line with the file system's reason, the earlier file kept.
    const std::string archive = dir / "a.mht";
    WriteFileBytes(archive, "the earlier copy");
    ProgramOptions full;
    full.limits.push_back({RLIMIT_FSIZE, 2000});
    const ProgramResult unwritten = Save(url, archive, {"--overwrite"}, full);
    EXPECT_EQ(unwritten.exitCode, 3);
    EXPECT_EQ(unwritten.err, "pagestower: cannot write " + archive + ": File too large\n");
    EXPECT_EQ(ReadFileBytes(archive), "the earlier copy");

    // A page that redirects to a local file.
    TestServer redirecting([](httplib::Server& s) {
        s.Get("/away.html", [](const httplib::Request&, httplib::Response& response) {
            response.set_redirect("file:///etc/passwd", 302);
        });
    });
    const ProgramResult away = Save(redirecting.Url("/away.html"), dir / "away.htm");
    EXPECT_EQ(away.exitCode, 4);
    EXPECT_EQ(away.err, "pagestower: cannot load " + redirecting.Url("/away.html") +
                            ": refused a redirect to a local file (file:///etc/passwd)\n");
}

TEST_F(HostileAnswers, AnArchiveThatRunsOutOfMemoryEndsInOneLine)
{
    if (kSanitized) GTEST_SKIP() << "AddressSanitizer cannot run under an address-space limit";
    // A page whose load or archive does not fit in the limit: wherever
    // memory runs out, the run ends in one line and the earlier archive
    // stays. (The module's own way out, without its message box, is the
    // browser object's test.)
    TestServer server;
    std::string page = "<html><body>";
    while (page.size() < 30u << 20) page += "<p class=x>" + std::string(150, 'w') + " <b>b</b></p>\n";
    server.Serve("/big.html", page + "</body></html>");
    const std::string archive = dir / "big.mht";
    WriteFileBytes(archive, "the earlier copy");
    ProgramOptions options;
    options.limits.push_back({RLIMIT_AS, rlim_t(400) << 20});
    const ProgramResult run = Save(server.Url("/big.html"), archive, {"--overwrite"}, options);
    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_EQ(run.err, "pagestower: out of memory; stopped\n");
    EXPECT_TRUE(ReadFileBytes(archive) == "the earlier copy");
}

} // namespace
