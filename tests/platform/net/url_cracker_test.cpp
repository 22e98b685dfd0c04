#include "platform/net/url_cracker.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using net::CUrl;

const char* KindName(net::UrlScheme scheme)
{
    switch (scheme) {
    case net::UrlScheme::kUnknown: return "unknown";
    case net::UrlScheme::kFtp: return "ftp";
    case net::UrlScheme::kGopher: return "gopher";
    case net::UrlScheme::kHttp: return "http";
    case net::UrlScheme::kHttps: return "https";
    case net::UrlScheme::kFile: return "file";
    case net::UrlScheme::kNews: return "news";
    case net::UrlScheme::kMailto: return "mailto";
    case net::UrlScheme::kSocks: return "socks";
    }
    return "?";
}

// Every part in one line, so that a failure prints input, wanted and got.
std::string Render(const std::string& url, unsigned flags)
{
    CUrl cracked;
    if (!cracked.CrackUrl(url, flags)) {
        EXPECT_EQ(cracked.GetScheme(), net::UrlScheme::kUnknown);
        EXPECT_EQ(cracked.GetUrlPath(), "");
        EXPECT_EQ(cracked.GetSchemeName(), "");
        return "fail";
    }
    return cracked.GetSchemeName() + "(" + KindName(cracked.GetScheme()) + ")" +
           " user=" + cracked.GetUserName() + " pass=" + cracked.GetPassword() +
           " host=" + cracked.GetHostName() + " port=" + std::to_string(cracked.GetPortNumber()) +
           " path=" + cracked.GetUrlPath() + " extra=" + cracked.GetExtraInfo();
}

struct Row {
    const char* url;
    unsigned flags;
    std::string expected;
};

TEST(UrlCrackerTest, CracksAddressesIntoTheirParts)
{
    constexpr unsigned D = CUrl::kDecode;
    constexpr unsigned N = CUrl::kNoFlags;
    const Row rows[] = {
        // Plain addresses of every recognised kind.
        {"http://example.com/img/logo.gif", N,
         "http(http) user= pass= host=example.com port=80 path=/img/logo.gif extra="},
        {"HTTPS://Example.COM:8443/a?x=1#top", N,
         "HTTPS(https) user= pass= host=Example.COM port=8443 path=/a extra=?x=1#top"},
        {"ftp://joe:secret@ftp.example.com/pub/f.zip", N,
         "ftp(ftp) user=joe pass=secret host=ftp.example.com port=21 path=/pub/f.zip extra="},
        {"gopher://g.example.com/1", N, "gopher(gopher) user= pass= host=g.example.com port=70 path=/1 extra="},
        {"mailto:joe@example.com?subject=hi", N,
         "mailto(mailto) user= pass= host= port=0 path=joe@example.com extra=?subject=hi"},
        {"news:comp.lang.c", N, "news(news) user= pass= host= port=119 path=comp.lang.c extra="},
        {"socks://proxy:1081", N, "socks(socks) user= pass= host=proxy port=1081 path= extra="},
        // A scheme outside the list cracks, with the kind unknown.
        {"about:blank", N, "about(unknown) user= pass= host= port=0 path=blank extra="},
        {"res://module/page.htm", N, "res(unknown) user= pass= host=module port=0 path=/page.htm extra="},
        // Scheme and host only: empty path.
        {"http://example.com", N, "http(http) user= pass= host=example.com port=80 path= extra="},
        {"http://example.com:/", N, "http(http) user= pass= host=example.com port=80 path=/ extra="},
        {"http://[::1]:8080/x", N, "http(http) user= pass= host=[::1] port=8080 path=/x extra="},
        {"http://h/#frag", N, "http(http) user= pass= host=h port=80 path=/ extra=#frag"},
        // Without decoding, escapes stay as written and delimit nothing.
        {"http://h/a%20b.gif", N, "http(http) user= pass= host=h port=80 path=/a%20b.gif extra="},
        {"http://h/a%3Fb.gif", N, "http(http) user= pass= host=h port=80 path=/a%3Fb.gif extra="},
        // With decoding the whole text is decoded first, then split: an encoded
        // "?" ends the path, an encoded colon stays in it.
        {"http://h/a%20b.gif", D, "http(http) user= pass= host=h port=80 path=/a b.gif extra="},
        {"http://h/a%3Fb.gif", D, "http(http) user= pass= host=h port=80 path=/a extra=?b.gif"},
        {"http://h/a%3Ab.gif", D, "http(http) user= pass= host=h port=80 path=/a:b.gif extra="},
        {"http://h/a%23b", D, "http(http) user= pass= host=h port=80 path=/a extra=#b"},
        {"http://h/100%25.gif", D, "http(http) user= pass= host=h port=80 path=/100%.gif extra="},
        {"http://h/%E4%B8%AD.gif", D, "http(http) user= pass= host=h port=80 path=/\xE4\xB8\xAD.gif extra="},
        // Characters a strict URI may not hold stay where they stand.
        {"http://h/a b\\c[1]{x}.gif?q=a b#f#g", N,
         "http(http) user= pass= host=h port=80 path=/a b\\c[1]{x}.gif extra=?q=a b#f#g"},
        {"http://h/50%.gif", N, "http(http) user= pass= host=h port=80 path=/50%.gif extra="},
        // File addresses: the local path after "file:" and two slashes.
        {"file:///home/a/b.gif", N, "file(file) user= pass= host= port=0 path=/home/a/b.gif extra="},
        {"FILE:///home/a/b.gif", N, "FILE(file) user= pass= host= port=0 path=/home/a/b.gif extra="},
        {"file:///tmp/my%20file.gif", D, "file(file) user= pass= host= port=0 path=/tmp/my file.gif extra="},
        {"file:///tmp/a%23b.gif", D, "file(file) user= pass= host= port=0 path=/tmp/a#b.gif extra="},
        {"file:/tmp/x.gif", N, "file(file) user= pass= host= port=0 path=/tmp/x.gif extra="},
        // Failures: no scheme, lone or broken "%", too long, bad port, NUL.
        {"images/a.gif", N, "fail"},
        {"//example.com/a.gif", N, "fail"},
        {"", N, "fail"},
        {"http://h/a.gif%", D, "fail"},
        {"http://h/a%4", D, "fail"},
        {"http://h/a%zz", D, "fail"},
        {"http://h/a%00.gif", D, "fail"},
        {"http://h:99999/", N, "fail"},
        {"http://h:80x/", N, "fail"},
        {"http://[::1/", N, "fail"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.url) + (row.flags ? " (decode)" : ""));
        EXPECT_EQ(Render(row.url, row.flags), row.expected);
    }
}

TEST(UrlCrackerTest, LongAddressesCrackWhole)
{
    // Far past the 2083 characters of old browsers: nothing is skipped.
    const std::string query = "?" + std::string(100000, 'q');
    const std::string path = "/" + std::string(3000, 'p') + "/logo%2Egif";
    CUrl cracked;
    ASSERT_TRUE(cracked.CrackUrl("http://h" + path + query));
    EXPECT_EQ(cracked.GetUrlPath(), path);
    EXPECT_EQ(cracked.GetExtraInfo(), query);
    ASSERT_TRUE(cracked.CrackUrl("http://h" + path + query, CUrl::kDecode));
    EXPECT_EQ(cracked.GetUrlPath(), "/" + std::string(3000, 'p') + "/logo.gif");
}

TEST(UrlCrackerTest, FailedCrackClearsAnEarlierResult)
{
    CUrl cracked;
    ASSERT_TRUE(cracked.CrackUrl("http://user:pw@h:81/p?q"));
    EXPECT_FALSE(cracked.CrackUrl("no scheme"));
    EXPECT_EQ(cracked.GetHostName(), "");
    EXPECT_EQ(cracked.GetUserName(), "");
    EXPECT_EQ(cracked.GetPassword(), "");
    EXPECT_EQ(cracked.GetExtraInfo(), "");
    EXPECT_EQ(cracked.GetPortNumber(), 0);
}

} // namespace
