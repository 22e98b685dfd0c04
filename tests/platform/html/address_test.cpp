/*
 * Checks address handling with tables of inputs and exact answers, and a scoped trace names the
 * row when a check fails. The first test pins how a page's reference is resolved against a base;
 * the second holds the same function to the result of combining, stripping user info and
 * canonicalising in turn. The others cover origins, the conversion between file URLs and paths,
 * and data addresses, which decode to a media type and bytes. Failure shows as an empty string,
 * false or an empty optional.
 */
#include "platform/html/address.h"

#include "platform/base/text.h"
#include "platform/net/url_functions.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(ResolveAddress, ResolvesAndRepairsPageAddresses)
{
    struct Row {
        const char* base;
        const wchar_t* reference;
        const char* expected;   // "" when it cannot be resolved
    };
    // Steps above the root are dropped: from /b/c/ two ../ reach /, and a third changes nothing. A
    // lone % is escaped but a valid escape is kept, so 100%.png becomes 100%25.png while ok%20.png
    // is not escaped twice.
    const Row rows[] = {
        // RFC 3986 section 5.4 examples.
        {"http://a/b/c/d;p?q", L"g", "http://a/b/c/g"},
        {"http://a/b/c/d;p?q", L"./g", "http://a/b/c/g"},
        {"http://a/b/c/d;p?q", L"g/", "http://a/b/c/g/"},
        {"http://a/b/c/d;p?q", L"/g", "http://a/g"},
        {"http://a/b/c/d;p?q", L"//g", "http://g/"},
        {"http://a/b/c/d;p?q", L"?y", "http://a/b/c/d;p?y"},
        {"http://a/b/c/d;p?q", L"#s", "http://a/b/c/d;p?q#s"},
        {"http://a/b/c/d;p?q", L"../../g", "http://a/g"},
        {"http://a/b/c/d;p?q", L"../../../g", "http://a/g"},
        // A base without a path.
        {"http://example.com", L"a.png", "http://example.com/a.png"},
        // Absolute references stay as they are.
        {"http://example.com/", L"https://cdn.example/x.js", "https://cdn.example/x.js"},
        {"http://example.com/", L"data:image/gif;base64,R0lG", "data:image/gif;base64,R0lG"},
        {"file:///home/u/site/index.html", L"img/a.png", "file:///home/u/site/img/a.png"},
        // What pages write and browsers accept.
        {"http://example.com/d/", L"  my picture.png\n", "http://example.com/d/my%20picture.png"},
        {"http://example.com/d/", L"caf\u00E9.png", "http://example.com/d/caf%C3%A9.png"},
        {"http://example.com/d/", L"a\\b.png", "http://example.com/d/a/b.png"},
        {"http://example.com/d/", L"100%.png", "http://example.com/d/100%25.png"},
        {"http://example.com/d/", L"ok%20.png", "http://example.com/d/ok%20.png"},
        {"http://example.com/d/", L"a\tb\r\nc.png", "http://example.com/d/abc.png"},
        {"http://example.com/d/", L"x.png?a=\"1\"&b=<2>", "http://example.com/d/x.png?a=%221%22&b=%3C2%3E"},
        // Escapes that delimit stay: the page asks for the names it wrote.
        {"http://example.com/d/", L"..%2F..%2Fsecret%2Fx.gif", "http://example.com/d/..%2F..%2Fsecret%2Fx.gif"},
        {"http://example.com/d/", L"a%23b.png", "http://example.com/d/a%23b.png"},
        {"http://example.com/d/", L"q/..%3F/c.png", "http://example.com/d/q/..%3F/c.png"},
        // Nothing to resolve, or nothing to resolve against.
        {"http://example.com/", L"", ""},
        {"http://example.com/", L"   ", ""},
        {"not a base", L"a.png", ""},
        {"http://example.com/", L"http://[bad", ""},
    };
    for (const Row& row : rows) {
        // The reference is wide text, so PrintToString turns it into something the narrow message
        // can hold, with line breaks shown as escapes.
        SCOPED_TRACE(testing::Message() << row.base << " + " << testing::PrintToString(std::wstring(row.reference)));
        EXPECT_EQ(html::ResolveAddress(row.base, row.reference), row.expected);
    }
}

// Plain relative paths against a canonical web address are resolved
// without the address functions; the result is theirs, whatever the base.
TEST(ResolveAddress, PlainPathsResolveAsTheAddressFunctionsResolveThem)
{
    // Some bases need work before they are canonical: an upper-case host, the default port 80,
    // user info. A shortcut that copied such a base unchanged could differ from the address
    // functions.
    const char* const bases[] = {
        "http://example.com/", "http://example.com/d/page.html", "http://127.0.0.1:8765/index.html",
        "https://example.com/a/b/", "http://example.com", "https://Example.COM/d/", "http://example.com:80/d/",
        "http://u:p@example.com/d/", "http://example.com/d/p?q", "http://example.com/d/p#f",
        "http://example.com/%7Ed/", "file:///home/u/site/index.html",
    };
    // Names that merely contain dots (x., .x, ..x) stand beside real path steps (., .., a/./b),
    // and g:h looks like a file name but reads as a scheme followed by a path.
    const wchar_t* const references[] = {
        L"img1.png", L"a/b/c.png", L"dir/", L"x.", L".x", L"..x", L"a.b~c_d-e", L"A/B", L"a/./b",
        L"a/../b", L"./a", L"../a", L"a//b", L".", L"..", L"g;x", L"g:h", L"~user/x", L"a%41.png",
    };
    for (const char* base : bases) {
        for (const wchar_t* reference : references) {
            SCOPED_TRACE(testing::Message() << base << " + " << Narrow(reference));
            std::string combined, canonical;
            // Stays empty when combining fails, which is also the answer ResolveAddress gives for
            // what it cannot resolve.
            std::string expected;
            if (InternetCombineUrl(base, Narrow(reference), combined)) {
                combined = RemoveUserInfo(combined);
                expected = InternetCanonicalizeUrl(combined, canonical) ? canonical : combined;
            }
            EXPECT_EQ(html::ResolveAddress(base, reference), expected);
        }
    }
}

TEST(AddressTest, OriginsAndFileAddresses)
{
    // Scheme, host and port decide, after case and default port are evened out: Example.com
    // matches example.com:80 under http. File addresses match whatever their paths, and text that
    // is no address does not match even itself, so comparing strings would not do.
    const struct {
        const char* a;
        const char* b;
        bool same;
    } origins[] = {
        {"http://Example.com/a", "http://example.com:80/b", true},
        {"http://example.com/", "https://example.com/", false},
        {"http://example.com:8080/", "http://example.com/", false},
        {"http://a.example.com/", "http://b.example.com/", false},
        {"file:///home/a.html", "file:///tmp/b.html", true},
        {"file:///home/a.html", "http://localhost/", false},
        {"not an address", "not an address", false},
    };
    for (const auto& o : origins) {
        SCOPED_TRACE(std::string(o.a) + " / " + o.b);
        EXPECT_EQ(html::SameOrigin(o.a, o.b), o.same);
    }

    // A missing host, an empty one or localhost means a local file. The query and fragment are cut
    // off and escapes decoded, so a%20b.html?q#f ends as "a b.html". Another host, another scheme
    // or an escaped NUL gives an empty path.
    const struct {
        const char* url;
        const char* path;
    } files[] = {
        {"file:///home/x/page.html", "/home/x/page.html"},
        {"FILE://localhost/home/x/a%20b.html?q#f", "/home/x/a b.html"},
        {"file:/home/x/page.html", "/home/x/page.html"},
        {"file://otherhost/home/x.html", ""},
        {"file:///home/%00x", ""},
        {"http://host/x.html", ""},
    };
    for (const auto& f : files) {
        SCOPED_TRACE(f.url);
        EXPECT_EQ(html::PathOfFileUrl(f.url), f.path);
    }
    // In this direction # must become %23, or it would start a fragment, and % must become %25, or
    // it would read as an escape. Slashes stay as separators.
    EXPECT_EQ(html::FileUrlOfPath("/tmp/a b/#1%.html"), "file:///tmp/a%20b/%231%25.html");
}

TEST(AddressTest, DataAddressesGiveTheirTypeAndBytes)
{
    // The bytes are a std::string because one row expects a single NUL, which a C string cannot
    // show: AA%3D%3D is unescaped to AA== and then decoded to one zero byte. An address without a
    // comma has no data part and is invalid.
    const struct {
        const char* url;
        bool valid;
        const char* mediaType;
        std::string bytes;
    } rows[] = {
        {"data:,hello", true, "text/plain;charset=US-ASCII", "hello"},
        {"data:text/html,%3Cp%3E%20100%", true, "text/html", "<p> 100%"},
        // Base64 with blanks and padding, the marker in any case, the fragment ignored.
        {"DATA:image/gif;BASE64,R0lG ODlh#part", true, "image/gif", "GIF89a"},
        {"data:;base64,YQ==", true, "text/plain;charset=US-ASCII", "a"},
        {"data:;base64,AA%3D%3D", true, "text/plain;charset=US-ASCII", std::string(1, '\0')},
        {"data:text/plain;base64,!!", false, "", ""},
        {"data:text/plain", false, "", ""},
        {"http://host/a,b", false, "", ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.url);
        const auto content = html::DecodeDataAddress(row.url);
        // A mismatch ends the test here, so past this line the content is empty only where the row
        // expects failure, and the dereferences below have a value.
        ASSERT_EQ(content.has_value(), row.valid);
        if (!content) continue;
        EXPECT_EQ(content->mediaType, row.mediaType);
        EXPECT_EQ(content->bytes, row.bytes);
    }
}

} // namespace
