// What every request of a save carries, as a server sees it: the cookies of
// a cookies.txt file (each only where its domain, path and secure flag
// allow), the user's request lines, user agent and referer; and which https
// servers are trusted. Nothing of a cookie's or a line's value shows in any
// file or message.
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_server.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <mutex>
#include <vector>

namespace {

namespace fs = std::filesystem;
using testing_support::HostProgram;
using testing_support::ProgramResult;
using testing_support::ReadFileBytes;
using testing_support::RunProgram;
using testing_support::TempDir;
using testing_support::TestServer;
using testing_support::WriteFileBytes;

using Headers = std::map<std::string, std::string>;

// Every request a server received: its path and the headers of interest.
class SeenRequests {
public:
    void Note(const httplib::Request& request)
    {
        Headers headers;
        for (const char* name : {"Cookie", "Authorization", "X-Team", "User-Agent", "Referer"})
            if (request.has_header(name)) headers[name] = request.get_header_value(name);
        std::lock_guard guard(lock_);
        seen_.emplace_back(request.path, headers);
    }
    std::vector<std::pair<std::string, Headers>> All() const
    {
        std::lock_guard guard(lock_);
        return seen_;
    }
    // The headers of the first request for `path`; empty when none came.
    Headers Of(const std::string& path) const
    {
        for (const auto& [seenPath, headers] : All())
            if (seenPath == path) return headers;
        return {};
    }

private:
    mutable std::mutex lock_;
    std::vector<std::pair<std::string, Headers>> seen_;
};

class RequestSettings : public testing::Test {
protected:
    ProgramResult Save(std::vector<std::string> args)
    {
        args.insert(args.begin(), "save");
        testing_support::ProgramOptions options;
        options.environment = {"XDG_CONFIG_HOME=" + config.Path().string()};
        return RunProgram(HostProgram(), args, options);
    }

    // Everything the run printed and every file it wrote, as one text.
    std::string Everything(const ProgramResult& run) const
    {
        std::string all = run.out + run.err;
        for (const auto& entry : fs::recursive_directory_iterator(dir.Path()))
            if (entry.is_regular_file()) all += entry.path().string() + ReadFileBytes(entry.path());
        return all;
    }

    TempDir dir;
    TempDir config;
};

TEST_F(RequestSettings, ThePageOfASessionIsSavedWithTheCookiesThatBelongToIt)
{
    SeenRequests seen;
    TestServer server([&](httplib::Server& s) {
        s.set_pre_routing_handler([&](const httplib::Request& request, httplib::Response& response) {
            seen.Note(request);
            const bool member = request.get_header_value("Cookie").find("session=s3cr3t") != std::string::npos;
            if (request.path.rfind("/members/", 0) == 0 && !member) {
                response.status = 403;
                response.set_content("log in first", "text/plain");
                return httplib::Server::HandlerResponse::Handled;
            }
            return httplib::Server::HandlerResponse::Unhandled;
        });
        // The page's answer sets one more cookie, for what follows it.
        s.set_post_routing_handler([](const httplib::Request& request, httplib::Response& response) {
            if (request.path == "/members/page.htm") response.set_header("Set-Cookie", "visit=1; Path=/members");
        });
    });
    server.Serve("/members/page.htm", "<html><head><title>Members</title><link rel=stylesheet href=look.css></head>"
                                      "<body><img src=photo.gif><img src=/public/logo.gif></body></html>");
    server.Serve("/members/look.css", "body { color: navy }", "text/css");
    server.Serve("/members/photo.gif", "GIF89a members", "image/gif");
    server.Serve("/public/logo.gif", "GIF89a public", "image/gif");
    const std::string cookies = dir / "cookies.txt";
    WriteFileBytes(cookies, "# Netscape HTTP Cookie File\n"
                            "127.0.0.1\tFALSE\t/members\tFALSE\t0\tsession\ts3cr3t\n"
                            "other.example\tFALSE\t/\tFALSE\t0\telsewhere\tcookie-of-another-site\n"
                            "127.0.0.1\tFALSE\t/private\tFALSE\t0\tpathonly\tcookie-of-another-path\n");
    // (A secure cookie would go to 127.0.0.1 over http too: libcurl, as
    // browsers, counts loopback as a secure context.)

    // Without the cookies the server turns the page down.
    const ProgramResult refused = Save({server.Url("/members/page.htm"), "-o", dir / "refused.htm"});
    EXPECT_EQ(refused.exitCode, 8) << refused.err;

    const ProgramResult saved = Save({server.Url("/members/page.htm"), "-o", dir / "page.htm", "--load-cookies", cookies});
    ASSERT_EQ(saved.exitCode, 0) << saved.err;
    EXPECT_EQ(saved.err, "");
    EXPECT_EQ(ReadFileBytes(dir / "page_files/photo.gif"), "GIF89a members");
    EXPECT_EQ(ReadFileBytes(dir / "page_files/look.css"), "body { color: navy }");
    EXPECT_EQ(ReadFileBytes(dir / "page_files/logo.gif"), "GIF89a public");
    // Each request carried what its path allows: the session below
    // /members, with the cookie the page's answer set for what followed.
    EXPECT_EQ(seen.Of("/members/photo.gif")["Cookie"], "session=s3cr3t; visit=1");
    EXPECT_EQ(seen.Of("/public/logo.gif").count("Cookie"), 0u);
    for (const auto& [path, headers] : seen.All()) {
        SCOPED_TRACE(path);
        const std::string cookie = headers.count("Cookie") ? headers.at("Cookie") : "";
        for (const char* other : {"elsewhere", "pathonly"}) EXPECT_EQ(cookie.find(other), std::string::npos);
    }
    // The cookies' values are in no file or message but the cookies file.
    fs::remove(cookies);
    EXPECT_EQ(Everything(saved).find("s3cr3t"), std::string::npos);

    const ProgramResult missing = Save({server.Url("/members/page.htm"), "-o", dir / "x.htm", "--load-cookies", cookies});
    EXPECT_EQ(missing.exitCode, 3);
    EXPECT_EQ(missing.err, "pagestower: cannot read cookies from " + cookies + ": No such file or directory\n");
}

TEST_F(RequestSettings, RequestLinesUserAgentAndRefererGoWithEveryRequestAndALoginOnlyToItsSite)
{
    SeenRequests seen, seenElsewhere;
    TestServer server([&](httplib::Server& s) {
        s.set_pre_routing_handler([&](const httplib::Request& request, httplib::Response&) {
            seen.Note(request);
            return httplib::Server::HandlerResponse::Unhandled;
        });
    });
    TestServer elsewhere([&](httplib::Server& s) {
        s.set_pre_routing_handler([&](const httplib::Request& request, httplib::Response&) {
            seenElsewhere.Note(request);
            return httplib::Server::HandlerResponse::Unhandled;
        });
    });
    // The movie is fetched by the save itself, the rest by the browser.
    server.Serve("/page.htm", "<html><body><img src=a.gif><img src=" + elsewhere.Url("/b.gif") +
                                  "><embed type='application/x-shockwave-flash' src=movie.swf></body></html>");
    server.Serve("/a.gif", "GIF89a a", "image/gif");
    server.Serve("/movie.swf", "FWS movie", "application/x-shockwave-flash");
    elsewhere.Serve("/b.gif", "GIF89a b", "image/gif");

    const ProgramResult saved = Save({server.Url("/page.htm"), "-o", dir / "page.htm", "--header", "X-Team: blue",
                                      "--header=Authorization: Bearer tok3n", "-U", "TestAgent/1.0", "--referer",
                                      "http://referrer.example/"});
    ASSERT_EQ(saved.exitCode, 0) << saved.err;
    EXPECT_TRUE(fs::is_regular_file(dir / "page_files/movie.swf"));
    const Headers everywhere {{"X-Team", "blue"}, {"User-Agent", "TestAgent/1.0"}, {"Referer", "http://referrer.example/"}};
    Headers own = everywhere;
    own["Authorization"] = "Bearer tok3n";
    for (const char* path : {"/page.htm", "/a.gif", "/movie.swf"}) EXPECT_EQ(seen.Of(path), own) << path;
    EXPECT_EQ(seenElsewhere.Of("/b.gif"), everywhere);
    EXPECT_EQ(Everything(saved).find("tok3n"), std::string::npos);

    // A line that is no request line is refused without being repeated.
    const ProgramResult bad = Save({server.Url("/page.htm"), "-o", dir / "x.htm", "--header", "Bad name: tok3n"});
    EXPECT_EQ(bad.exitCode, 2);
    EXPECT_EQ(bad.err.find("tok3n"), std::string::npos) << bad.err;
    EXPECT_EQ(bad.err.rfind("pagestower save: --header needs a request line, \"Name: value\"\n", 0), 0u) << bad.err;
}

TEST_F(RequestSettings, AnHttpsServerIsTrustedByItsCertificateOrNotCheckedWithAWarning)
{
    testing_support::TestCertificate certificate;
    TestServer server({}, &certificate);
    server.Serve("/page.htm", "<html><body><img src=a.gif></body></html>");
    server.Serve("/a.gif", "GIF89a", "image/gif");

    const ProgramResult refused = Save({server.Url("/page.htm"), "-o", dir / "refused.htm"});
    EXPECT_EQ(refused.exitCode, 5) << refused.err;
    EXPECT_FALSE(fs::exists(dir / "refused.htm"));

    const ProgramResult trusted =
        Save({server.Url("/page.htm"), "-o", dir / "trusted.htm", "--ca-certificate", certificate.CertificateFile()});
    EXPECT_EQ(trusted.exitCode, 0) << trusted.err;
    EXPECT_EQ(trusted.err, "");
    EXPECT_EQ(ReadFileBytes(dir / "trusted_files/a.gif"), "GIF89a");

    const ProgramResult unchecked = Save({server.Url("/page.htm"), "-o", dir / "unchecked.htm", "--no-check-certificate"});
    EXPECT_EQ(unchecked.exitCode, 0) << unchecked.err;
    EXPECT_EQ(unchecked.err, "pagestower: warning: --no-check-certificate: https servers are not checked; anyone "
                             "between can read and change what is saved\n");
    EXPECT_TRUE(fs::is_regular_file(dir / "unchecked_files/a.gif"));
}

} // namespace
