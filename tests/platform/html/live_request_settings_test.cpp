// What the live engine gives Chromium of the user's request settings: the
// cookies as Network.setCookie takes them, the lines for every request, and
// the headers of each held request, a login's only for its site.
#include "platform/html/live_request_settings.h"

#include "tests/support/temp_dir.h"

#include <boost/json.hpp>
#include <gtest/gtest.h>

#include <ctime>

namespace {

namespace json = boost::json;
using html::LiveRequestSettings;

// Builds headers the way the browser's protocol lists them, as an array of name and value objects.
// Arrays compare in order, so the expected order counts.
json::array Headers(std::initializer_list<std::pair<const char*, const char*>> lines)
{
    json::array headers;
    for (const auto& [name, value] : lines) headers.push_back(json::object {{"name", name}, {"value", value}});
    return headers;
}

TEST(LiveRequestSettings, ALoginGoesToTheRequestsOfItsSiteAloneAndEveryOtherLineEverywhere)
{
    net::TransferOptions options;
    // The two X-Team lines become one value, "blue, green", with the blanks trimmed. The empty
    // line yields no header. The last two lines are the login and are missing from the headers
    // meant for all requests.
    options.headers = {"X-Team: blue", "X-Team:  green ", "X-Empty:", "Authorization: Bearer tok3n",
                       "cookie: team=blue; seat=7"};
    // The path plays no part: requests for other paths of the same scheme, host and port get the
    // login too.
    options.loginSite = "https://login.example/start";
    const LiveRequestSettings settings(options);
    EXPECT_EQ(settings.ExtraHeaders(), (json::object {{"X-Team", "blue, green"}}));
    EXPECT_TRUE(settings.HoldsRequests());

    // On the login's site the missing lines are added. Cookies merge by pair: "id=1; seat=7"
    // already has the seat, so just team=blue is appended. Port 443 written out is the same site
    // as https without a port. Elsewhere exactly the login's own parts are taken out: "team=blue;
    // id=2; seat=7" leaves "id=2", while a different Authorization value stays. When nothing
    // changes, the answer is nullopt.
    const struct {
        const char* what;
        const char* url;
        json::object headers;       // as the request was held
        std::optional<json::array> goOn;  // nullopt: as it is
    } cases[] = {
        {"its site", "https://login.example/a.gif", {{"Accept", "*/*"}},
         Headers({{"Accept", "*/*"}, {"Authorization", "Bearer tok3n"}, {"cookie", "team=blue; seat=7"}})},
        {"its site, with the browser's cookies", "https://login.example:443/b", {{"Cookie", "id=1; seat=7"}},
         Headers({{"Cookie", "id=1; seat=7; team=blue"}, {"Authorization", "Bearer tok3n"}})},
        {"its site, with the login already", "https://login.example/c",
         {{"Authorization", "Bearer tok3n"}, {"Cookie", "seat=7; team=blue"}}, std::nullopt},
        {"another scheme", "http://login.example/a.gif", {{"Accept", "*/*"}}, std::nullopt},
        {"another port", "https://login.example:8443/a.gif", {{"Accept", "*/*"}}, std::nullopt},
        {"another site", "https://cdn.example/a.gif", {{"Accept", "*/*"}}, std::nullopt},
        {"another site that a redirect would give the login", "https://cdn.example/moved",
         {{"Accept", "*/*"}, {"Authorization", "Bearer tok3n"}, {"Cookie", "team=blue; id=2; seat=7"}},
         Headers({{"Accept", "*/*"}, {"Cookie", "id=2"}})},
        {"another site's own login", "https://cdn.example/api", {{"Authorization", "Basic b3du"}, {"Cookie", "id=2"}},
         std::nullopt},
    };
    for (const auto& [what, url, headers, goOn] : cases) {
        SCOPED_TRACE(what);
        EXPECT_EQ(settings.RequestHeaders(url, headers), goOn);
    }

    // Without a login line nothing is held.
    net::TransferOptions plain;
    // A line that goes to all requests needs no decision for each address, so requests can run
    // without being stopped.
    plain.headers = {"X-Team: blue"};
    EXPECT_FALSE(LiveRequestSettings(plain).HoldsRequests());
    EXPECT_EQ(LiveRequestSettings(plain).RequestHeaders("https://login.example/", {}), std::nullopt);
}

TEST(LiveRequestSettings, EachCookieKeepsItsDomainPathSecureFlagAndExpiry)
{
    testing_support::TempDir dir;
    const std::string file = dir / "cookies.txt";
    // An hour ahead, so the cookie is still valid when the file is read, whenever the test runs.
    const long later = static_cast<long>(std::time(nullptr)) + 3600;
    // The second column says whether subdomains share the cookie, and the fifth is the expiry,
    // where 0 stands for the session. The HttpOnly prefix begins with the comment sign, yet its
    // line is a cookie. The last cookie expired in 1970 and has to be dropped.
    testing_support::WriteFileBytes(
        file, "# Netscape HTTP Cookie File\n"
              "127.0.0.1\tFALSE\t/members\tFALSE\t0\tsession\ts3cr3t\n"
              ".example.org\tTRUE\t/\tTRUE\t" + std::to_string(later) + "\twide\tw\n"
              "#HttpOnly_host.example.org\tFALSE\t/\tTRUE\t0\thidden\th\n"
              "old.example.org\tFALSE\t/\tFALSE\t1000\tgone\tg\n");
    // A reference to shared options, so what is set here has to be cleared again below.
    net::TransferOptions& options = net::CurrentTransferOptions();
    options.cookieFile = file;
    options.cookies = {"127.0.0.1\tTRUE\t/\tFALSE\t0\thanded\tx"};
    const std::vector<json::object> cookies = LiveRequestSettings(options).Cookies();
    // The cookies are already held as values, so clearing the options does not affect them and
    // later tests start without these settings.
    options.cookieFile.clear();
    options.cookies.clear();

    // A cookie of one host is given by url, with the scheme taken from the secure flag. One shared
    // with subdomains is given by domain. A session cookie has no expires member. The secure ones
    // carry SameSite None, a value that Chromium takes for secure cookies alone.
    const std::vector<json::object> expected = {
        {{"name", "session"}, {"value", "s3cr3t"}, {"path", "/members"}, {"secure", false}, {"httpOnly", false},
         {"url", "http://127.0.0.1/members"}},
        {{"name", "wide"}, {"value", "w"}, {"path", "/"}, {"secure", true}, {"httpOnly", false},
         {"domain", ".example.org"}, {"expires", static_cast<double>(later)}, {"sameSite", "None"}},
        {{"name", "hidden"}, {"value", "h"}, {"path", "/"}, {"secure", true}, {"httpOnly", true},
         {"url", "https://host.example.org/"}, {"sameSite", "None"}},
        // A cookie for an IP address is that address's alone.
        {{"name", "handed"}, {"value", "x"}, {"path", "/"}, {"secure", false}, {"httpOnly", false},
         {"url", "http://127.0.0.1/"}},
    };
    // Four cookies in the file and one handed over make five, less the expired one.
    ASSERT_EQ(cookies.size(), expected.size());
    for (const json::object& cookie : expected) {
        const std::string name(cookie.at("name").get_string());
        SCOPED_TRACE(name);
        // Looked up by name, so the order in which the cookies come is left open.
        const auto found = std::find_if(cookies.begin(), cookies.end(), [&](const json::object& c) {
            return c.at("name") == cookie.at("name");
        });
        ASSERT_NE(found, cookies.end());
        // Compares whole objects whatever the order of their members, so an unexpected extra
        // member fails as well.
        EXPECT_EQ(*found, cookie) << json::serialize(*found);
    }
}

TEST(LiveRequestSettings, TheUserAgentAndTheCertificatesUncheckedAreChromiumsSwitches)
{
    net::TransferOptions options;
    EXPECT_TRUE(LiveRequestSettings(options).Switches().empty());
    options.userAgent = "TestAgent/1.0 (x)";
    options.verifyPeer = false;
    // The user agent is one argument with its blanks and brackets unquoted, as fits a program
    // started from a list of arguments and not through a shell.
    EXPECT_EQ(LiveRequestSettings(options).Switches(),
              (std::vector<std::string> {"--user-agent=TestAgent/1.0 (x)", "--ignore-certificate-errors"}));
}

} // namespace
