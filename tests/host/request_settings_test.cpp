// What every request of a save carries, as a server sees it, with either
// engine: the cookies of a cookies.txt file (each only where its domain,
// path and secure flag allow), the user's request lines (a login's only to
// the site of the address), user agent and referer; and which https
// servers are trusted. Nothing of a cookie's or a line's value shows in any
// file or message, and the live engine's browser writes nothing outside
// its temporary folder.
#include "platform/html/live_page_loader.h"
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
using testing_support::RunOnPath;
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
    // The headers of every request for `path`.
    std::vector<Headers> AllOf(const std::string& path) const
    {
        std::vector<Headers> all;
        for (const auto& [seenPath, headers] : All())
            if (seenPath == path) all.push_back(headers);
        return all;
    }

private:
    mutable std::mutex lock_;
    std::vector<std::pair<std::string, Headers>> seen_;
};

// Each test runs with each engine: the built-in one's transfers, and
// Chromium's requests (the files it did not keep fetched by the transfers).
class RequestSettings : public testing::TestWithParam<const char*> {
protected:
    void SetUp() override
    {
        if (Chromium() && html::ChromiumProgram().empty()) GTEST_SKIP() << "no Chromium: install the chromium package";
    }
    bool Chromium() const { return std::string(GetParam()) == "chromium"; }

    ProgramResult Save(std::vector<std::string> args, std::vector<std::string> environment = {})
    {
        args.insert(args.begin(), {"save", "--engine", GetParam()});
        testing_support::ProgramOptions options;
        options.environment = std::move(environment);
        options.environment.insert(options.environment.end(), {"XDG_CONFIG_HOME=" + config.Path().string(),
                                                               "HOME=" + home.Path().string(),
                                                               "TMPDIR=" + temporary.Path().string()});
        return RunProgram(HostProgram(), args, options);
    }

    // Everything the run printed and every file it wrote (its temporary
    // files gone, its home and settings holding the program's settings
    // alone), as one text.
    std::string Everything(const ProgramResult& run) const
    {
        EXPECT_TRUE(fs::is_empty(temporary.Path()));
        std::string all = run.out + run.err;
        for (const TempDir* folder : {&dir, &config, &home}) {
            for (const auto& entry : fs::recursive_directory_iterator(folder->Path())) {
                const std::string name = fs::relative(entry.path(), folder->Path()).string();
                if (folder != &dir) {
                    EXPECT_EQ(name.rfind("pagestower", 0), 0u) << name;
                }
                if (entry.is_regular_file()) all += entry.path().string() + ReadFileBytes(entry.path());
            }
        }
        return all;
    }

    TempDir dir;
    TempDir config;
    TempDir home;
    TempDir temporary;
};

INSTANTIATE_TEST_SUITE_P(Engines, RequestSettings, testing::Values("builtin", "chromium"));

TEST_P(RequestSettings, ThePageOfASessionIsSavedWithTheCookiesThatBelongToIt)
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
    // (Chromium leaves the film to the transfers.)
    server.Serve("/members/page.htm", "<html><head><title>Members</title><link rel=stylesheet href=look.css></head>"
                                      "<body><img src=photo.gif><img src=/public/logo.gif>"
                                      "<video src=film.webm></video></body></html>");
    server.Serve("/members/film.webm", "film", "video/webm");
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
    EXPECT_EQ(ReadFileBytes(dir / "page_files/film.webm"), "film");
    for (Headers& headers : seen.AllOf("/members/film.webm")) EXPECT_EQ(headers["Cookie"], "session=s3cr3t; visit=1");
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

TEST_P(RequestSettings, RequestLinesUserAgentAndRefererGoWithEveryRequestAndALoginOnlyToItsSite)
{
    SeenRequests seen, seenElsewhere;
    std::string other;
    TestServer server([&](httplib::Server& s) {
        s.set_pre_routing_handler([&](const httplib::Request& request, httplib::Response&) {
            seen.Note(request);
            return httplib::Server::HandlerResponse::Unhandled;
        });
        s.Get("/moved.gif", [&](const httplib::Request&, httplib::Response& response) {
            response.set_redirect(other + "/c.gif");
        });
    });
    // Another site (for Chromium too, which counts 127.0.0.1 with another
    // port as the same site): its frame runs apart from the page there.
    TestServer elsewhere([&](httplib::Server& s) {
        s.set_pre_routing_handler([&](const httplib::Request& request, httplib::Response&) {
            seenElsewhere.Note(request);
            return httplib::Server::HandlerResponse::Unhandled;
        });
    });
    other = "http://localhost:" + std::to_string(elsewhere.Port());
    // The movie is fetched by the save itself, the rest by the browser; an
    // image of the site moved to the other.
    server.Serve("/page.htm", "<html><body><img src=a.gif><img src=" + other + "/b.gif><img src=moved.gif><iframe src=" +
                                  other + "/frame.htm></iframe><embed type='application/x-shockwave-flash' "
                                          "src=movie.swf></body></html>");
    server.Serve("/a.gif", "GIF89a a", "image/gif");
    server.Serve("/movie.swf", "FWS movie", "application/x-shockwave-flash");
    elsewhere.Serve("/b.gif", "GIF89a b", "image/gif");
    elsewhere.Serve("/c.gif", "GIF89a c", "image/gif");
    elsewhere.Serve("/frame.htm", "<p>framed<img src=d.gif></p>");
    elsewhere.Serve("/d.gif", "GIF89a d", "image/gif");

    const ProgramResult saved = Save({server.Url("/page.htm"), "-o", dir / "page.htm", "--header", "X-Team: blue",
                                      "--header=Authorization: Bearer tok3n", "-U", "TestAgent/1.0", "--referer",
                                      "http://referrer.example/"});
    ASSERT_EQ(saved.exitCode, 0) << saved.err;
    for (const char* file : {"movie.swf", "a.gif", "b.gif", "moved.gif"})
        EXPECT_TRUE(fs::is_regular_file(dir / "page_files/" + file)) << file;
    EXPECT_EQ(ReadFileBytes(dir / "page_files/moved.gif"), "GIF89a c");
    const Headers everywhere {{"X-Team", "blue"}, {"User-Agent", "TestAgent/1.0"}};
    const auto with = [](Headers headers, const std::string& referer, const char* login) {
        headers["Referer"] = referer;
        if (login) headers["Authorization"] = login;
        return headers;
    };
    // The transfers give every request the referer; Chromium the page's
    // navigation, its own requests naming the page as a browser does (its
    // origin alone to another site).
    const std::string referer = "http://referrer.example/";
    const std::string fromPage = Chromium() ? server.Url("/page.htm") : referer;
    const std::string fromSite = Chromium() ? server.Url("/") : referer;
    const char* login = "Bearer tok3n";
    EXPECT_EQ(seen.Of("/page.htm"), with(everywhere, referer, login));
    EXPECT_EQ(seen.Of("/a.gif"), with(everywhere, fromPage, login));
    EXPECT_EQ(seen.Of("/moved.gif"), with(everywhere, fromPage, login));
    EXPECT_EQ(seen.Of("/movie.swf"), with(everywhere, referer, login));
    // The other site, the frame's requests and the redirect's among them,
    // gets no login.
    EXPECT_EQ(seenElsewhere.Of("/b.gif"), with(everywhere, fromSite, nullptr));
    EXPECT_EQ(seenElsewhere.Of("/c.gif"), with(everywhere, Chromium() ? server.Url("/page.htm") : referer, nullptr));
    EXPECT_EQ(seenElsewhere.Of("/frame.htm"), with(everywhere, fromSite, nullptr));
    // (The built-in engine reads no frame of another site, as the browser
    // it stands in for; Chromium saves it.)
    if (Chromium()) {
        EXPECT_EQ(seenElsewhere.Of("/d.gif"), with(everywhere, other + "/frame.htm", nullptr));
        EXPECT_TRUE(fs::is_regular_file(dir / "page_files/frame.htm"));
    }
    for (const auto& [path, headers] : seenElsewhere.All()) EXPECT_EQ(headers.count("Authorization"), 0u) << path;
    EXPECT_EQ(Everything(saved).find("tok3n"), std::string::npos);

    // A line that is no request line is refused without being repeated.
    const ProgramResult bad = Save({server.Url("/page.htm"), "-o", dir / "x.htm", "--header", "Bad name: tok3n"});
    EXPECT_EQ(bad.exitCode, 2);
    EXPECT_EQ(bad.err.find("tok3n"), std::string::npos) << bad.err;
    EXPECT_EQ(bad.err.rfind("pagestower save: --header needs a request line, \"Name: value\"\n", 0), 0u) << bad.err;
}

TEST_P(RequestSettings, AnHttpsServerIsTrustedByItsCertificateOrNotCheckedWithAWarning)
{
    testing_support::TestCertificate certificate;
    TestServer server({}, &certificate);
    server.Serve("/page.htm", "<html><body><img src=a.gif></body></html>");
    server.Serve("/a.gif", "GIF89a", "image/gif");
    // A folder hashed as OpenSSL reads one.
    const auto hashed = RunOnPath("openssl", {"x509", "-hash", "-noout", "-in", certificate.CertificateFile()});
    ASSERT_EQ(hashed.exitCode, 0) << hashed.err;
    TempDir folder;
    fs::copy_file(certificate.CertificateFile(), folder / (hashed.out.substr(0, hashed.out.find('\n')) + ".0"));

    const ProgramResult refused = Save({server.Url("/page.htm"), "-o", dir / "refused.htm"});
    EXPECT_EQ(refused.exitCode, 5) << refused.err;
    EXPECT_FALSE(fs::exists(dir / "refused.htm"));

    const struct {
        const char* what;
        std::vector<std::string> args;
        std::vector<std::string> environment;
    } trusting[] = {
        {"--ca-certificate", {"--ca-certificate", certificate.CertificateFile()}, {}},
        {"SSL_CERT_FILE", {}, {"SSL_CERT_FILE=" + certificate.CertificateFile()}},
        {"SSL_CERT_DIR", {}, {"SSL_CERT_DIR=" + folder.Path().string()}},
    };
    for (const auto& [what, args, environment] : trusting) {
        SCOPED_TRACE(what);
        std::vector<std::string> all = {server.Url("/page.htm"), "-o", dir / "trusted.htm", "--overwrite"};
        all.insert(all.end(), args.begin(), args.end());
        const ProgramResult trusted = Save(all, environment);
        EXPECT_EQ(trusted.exitCode, 0) << trusted.err;
        EXPECT_EQ(trusted.err, "");
        EXPECT_EQ(ReadFileBytes(dir / "trusted_files/a.gif"), "GIF89a");
        fs::remove_all(dir / "trusted_files");
        Everything(trusted);
    }

    const ProgramResult unchecked = Save({server.Url("/page.htm"), "-o", dir / "unchecked.htm", "--no-check-certificate"});
    EXPECT_EQ(unchecked.exitCode, 0) << unchecked.err;
    EXPECT_EQ(unchecked.err, "pagestower: warning: --no-check-certificate: https servers are not checked; anyone "
                             "between can read and change what is saved\n");
    EXPECT_TRUE(fs::is_regular_file(dir / "unchecked_files/a.gif"));
}

} // namespace
