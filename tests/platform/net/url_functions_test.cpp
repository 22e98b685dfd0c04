#include "platform/net/url_functions.h"

#include "platform/base/text.h"

#include <gtest/gtest.h>

namespace {

struct CombineRow {
    const char* base;
    const char* relative;
    const char* expected; // nullptr when combining must fail
    DWORD flags = 0;
};

void CheckCombine(const CombineRow& row)
{
    SCOPED_TRACE(std::string("base ") + row.base + " relative " + row.relative);
    std::string combined = "untouched";
    const bool ok = InternetCombineUrl(row.base, row.relative, combined, row.flags);
    if (!row.expected) {
        EXPECT_FALSE(ok);
        EXPECT_EQ(combined, "untouched");
        return;
    }
    ASSERT_TRUE(ok);
    EXPECT_EQ(combined, row.expected);
}

TEST(InternetCombineUrl, ResolvesTheExamplesOfRfc3986)
{
    constexpr const char* base = "http://a/b/c/d;p?q";
    const CombineRow rows[] = {
        // Section 5.4.1, normal examples.
        {base, "g:h", "g:h"},
        {base, "g", "http://a/b/c/g"},
        {base, "./g", "http://a/b/c/g"},
        {base, "g/", "http://a/b/c/g/"},
        {base, "/g", "http://a/g"},
        {base, "//g", "http://g"},
        {base, "?y", "http://a/b/c/d;p?y"},
        {base, "g?y", "http://a/b/c/g?y"},
        {base, "#s", "http://a/b/c/d;p?q#s"},
        {base, "g#s", "http://a/b/c/g#s"},
        {base, "g?y#s", "http://a/b/c/g?y#s"},
        {base, ";x", "http://a/b/c/;x"},
        {base, "g;x", "http://a/b/c/g;x"},
        {base, "g;x?y#s", "http://a/b/c/g;x?y#s"},
        {base, "", "http://a/b/c/d;p?q"},
        {base, ".", "http://a/b/c/"},
        {base, "./", "http://a/b/c/"},
        {base, "..", "http://a/b/"},
        {base, "../", "http://a/b/"},
        {base, "../g", "http://a/b/g"},
        {base, "../..", "http://a/"},
        {base, "../../", "http://a/"},
        {base, "../../g", "http://a/g"},
        // Section 5.4.2, abnormal examples.
        {base, "../../../g", "http://a/g"},
        {base, "../../../../g", "http://a/g"},
        {base, "/./g", "http://a/g"},
        {base, "/../g", "http://a/g"},
        {base, "g.", "http://a/b/c/g."},
        {base, ".g", "http://a/b/c/.g"},
        {base, "g..", "http://a/b/c/g.."},
        {base, "..g", "http://a/b/c/..g"},
        {base, "./../g", "http://a/b/g"},
        {base, "./g/.", "http://a/b/c/g/"},
        {base, "g/./h", "http://a/b/c/g/h"},
        {base, "g/../h", "http://a/b/c/h"},
        {base, "g;x=1/./y", "http://a/b/c/g;x=1/y"},
        {base, "g;x=1/../y", "http://a/b/c/y"},
        {base, "g?y/./x", "http://a/b/c/g?y/./x"},
        {base, "g?y/../x", "http://a/b/c/g?y/../x"},
        {base, "g#s/./x", "http://a/b/c/g#s/./x"},
        {base, "g#s/../x", "http://a/b/c/g#s/../x"},
        {base, "http:g", "http:g"}, // strict parser
    };
    for (const auto& row : rows) CheckCombine(row);
}

TEST(InternetCombineUrl, TakesAddressesAsPagesWriteThem)
{
    const CombineRow rows[] = {
        // File addresses follow POSIX paths.
        {"file:///home/user/site/page.htm", "img/a.gif", "file:///home/user/site/img/a.gif"},
        {"file:///home/user/site/page.htm", "../a.gif", "file:///home/user/a.gif"},
        {"file:///home/user/site/page.htm", "/etc/x.css", "file:///etc/x.css"},
        // Blanks and non-ASCII are encoded unless asked otherwise.
        {"http://h/dir/page.htm", "my image.gif", "http://h/dir/my%20image.gif"},
        {"http://h/dir/page.htm", "caf\xc3\xa9.gif", "http://h/dir/caf%C3%A9.gif"},
        {"http://h/dir/page.htm", "my image.gif", "http://h/dir/my image.gif", ICU_NO_ENCODE},
        {"http://h/dir/page.htm", "my%20image.gif", "http://h/dir/my image.gif",
         ICU_DECODE | ICU_NO_ENCODE},
        // A stray percent sign is taken literally.
        {"http://h/", "100%.gif", "http://h/100%25.gif"},
        // Backslashes count as slashes before the query, as browsers read them.
        {"http://h/dir/page.htm", "..\\img\\a.gif?x=\\", "http://h/img/a.gif?x=%5C"},
        // Blanks around the address are not part of it.
        {"http://h/dir/", "  a.gif \n", "http://h/dir/a.gif"},
        // An absolute reference replaces the base.
        {"http://h/dir/", "https://other/x.gif", "https://other/x.gif"},
        // A path left beginning with "//" needs no "/." guard after an authority,
        // and keeps one without, so that its first segment does not become a host.
        {"http://h/a/", "..//x", "http://h//x"},
        {"s:/a/b", "..//x", "s:/.//x"},
        // Failures: a base without a scheme, an unreadable base, unknown flags.
        {"/dir/page.htm", "a.gif", nullptr},
        {"", "a.gif", nullptr},
        {"http://h[/", "a.gif", nullptr},
        {"http://h/", "a.gif", nullptr, 0x1},
    };
    for (const auto& row : rows) CheckCombine(row);
}

TEST(InternetCanonicalizeUrl, DecodesEscapesAndRemovesDotSegments)
{
    struct Row {
        const char* input;
        const char* expected; // nullptr when canonicalising must fail
        DWORD flags;
    };
    constexpr DWORD both = ICU_DECODE | ICU_NO_ENCODE;
    const Row rows[] = {
        {"http://h/a/./b/../c.gif", "http://h/a/c.gif", both},
        {"http://h/my%20image.gif", "http://h/my image.gif", both},
        {"HTTP://h/x", "http://h/x", both},
        {"http://h", "http://h/", both},
        {"http://h/../../x", "http://h/x", both},
        {"file:///home/u/a%20b/../c%20d.htm", "file:///home/u/c d.htm", both},
        {"http://h/caf%C3%A9.gif?q=%3F#f", "http://h/caf\xc3\xa9.gif?q=%3F#f", both},
        // Escapes whose decoding would change the address stay: reserved
        // characters, "%" and "\" (which browsers read as "/").
        {"http://h/100%25", "http://h/100%25", both},
        {"http://h/a%23b.png", "http://h/a%23b.png", both},
        {"http://h/d/..%2F..%2Fx%2Fy.gif", "http://h/d/..%2F..%2Fx%2Fy.gif", both},
        {"http://h/q/..%3F/c.png", "http://h/q/..%3F/c.png", both},
        {"http://h/a.php?x=1%26y%3D2&z=%2B", "http://h/a.php?x=1%26y%3D2&z=%2B", both},
        {"http://h/a%5Cb%40c%3Ad", "http://h/a%5Cb%40c%3Ad", both},
        {"http://h/a%20b%22c%7Bd%7C.gif", "http://h/a b\"c{d|.gif", both},
        // U+FFFE and U+FFFF stay encoded: the page-info document, which is
        // XML, could not hold the address; U+FFFD is a character like any.
        {"http://h/%EF%BF%BF%EF%BF%BE%EF%BF%BD", "http://h/%EF%BF%BF%EF%BF%BE\xEF\xBF\xBD", both},
        // Without flags: the form a request is sent in. Escapes agree in
        // every component, so that spellings of one address meet.
        {"http://h/a b/caf\xc3\xa9.gif?q=a b#f g", "http://h/a%20b/caf%C3%A9.gif?q=a%20b#f%20g", 0},
        {"http://h/a%7e?q=%7e%2f", "http://h/a~?q=~%2F", 0},
        {"http://h/a\tb\n.gif", "http://h/ab.gif", 0},
        // Escapes of controls, and escapes that are not UTF-8, stay encoded.
        {"http://h/a%00b%0A", "http://h/a%00b%0A", both},
        {"http://h/caf%E9.gif", "http://h/caf%E9.gif", both},
        // Decoding alone keeps what would have to be encoded again.
        {"http://h/%41%20b", "http://h/A%20b", ICU_DECODE},
        {"http://h/a b", "http://h/a%20b", 0},
        {"http://h/a b", "http://h/a b", ICU_NO_ENCODE},
        // Dot segments go without a trace: no "/." is left after an authority,
        // and a path without one that begins with "//" keeps it, as "x" must not
        // become a host. Escapes of unreserved bytes are decoded.
        {"http://h/..//x", "http://h//x", 0},
        {"http://h/..", "http://h/", 0},
        {"s:///..//h@y", "s:////h@y", 0},
        {"s:/a/..//x", "s:/.//x", 0},
        {"http://h/%7e%2fb", "http://h/~%2Fb", 0},
        // Texts without a hierarchical path keep their dots.
        {"javascript:go('a/../b')", "javascript:go('a/../b')", both},
        // Not absolute addresses.
        {"img/a.gif", nullptr, both},
        {"../img/a.gif", nullptr, both},
        {"", nullptr, both},
        {"http://h/", nullptr, 0x4},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.input);
        std::string canonical = "untouched";
        const bool ok = InternetCanonicalizeUrl(row.input, canonical, row.flags);
        if (!row.expected) {
            EXPECT_FALSE(ok);
            EXPECT_EQ(canonical, "untouched");
            continue;
        }
        ASSERT_TRUE(ok);
        EXPECT_EQ(canonical, row.expected);
    }
}

// The short way for plain paths gives what combining and canonicalising
// give, under both sets of flags the system uses, and is taken for them.
TEST(CombinePlainPath, GivesWhatCombiningAndCanonicalisingGive)
{
    const struct {
        const char* base;
        bool plain;   // a base the short way builds on
    } bases[] = {
        {"http://example.com/", true}, {"http://example.com/d/page.html", true},
        {"http://127.0.0.1:8765/index.html", true}, {"https://example.com/a/b/", true},
        {"http://example.com", false}, {"https://Example.COM/d/", true}, {"http://example.com:80/d/", true},
        {"http://u:p@example.com/d/", false}, {"http://example.com/d/p?q", false},
        {"http://example.com/d/p#f", false}, {"http://example.com/%7Ed/", false},
        {"file:///home/u/site/index.html", false}, {"ftp://example.com/d/", false},
        {"http://example.com/caf\xC3\xA9/", false}, {"http://example.com/a b/", false},
        {"http://[::1]:8080/d/x", true}, {"http://example.com/d[1]/", false},
    };
    const struct {
        const char* relative;
        bool plain;
    } references[] = {
        {"img1.png", true}, {"a/b/c.png", true}, {"dir/", true}, {"x.", true}, {".x", true}, {"..x", true},
        {"a.b~c_d-e", true}, {"A/B", true}, {"~user/x", true}, {"a/./b", false}, {"a/../b", false},
        {"./a", false}, {"../a", false}, {"a//b", false}, {".", false}, {"..", false}, {"", false},
        {"/a", false}, {"g;x", false}, {"g:h", false}, {"a%41.png", false}, {"a b", false},
        {"caf\xC3\xA9", false}, {"a?q", false}, {"a#f", false}, {"a\\b", false},
    };
    for (const DWORD flags : {DWORD {0}, ICU_DECODE | ICU_NO_ENCODE}) {
        for (const auto& base : bases) {
            for (const auto& reference : references) {
                SCOPED_TRACE(testing::Message() << flags << " " << base.base << " + " << reference.relative);
                const auto plain = CombinePlainPath(base.base, reference.relative, flags);
                EXPECT_EQ(plain.has_value(), base.plain && reference.plain);
                if (!plain) continue;
                std::string combined, canonical;
                ASSERT_TRUE(InternetCombineUrl(base.base, reference.relative, combined, flags));
                ASSERT_TRUE(InternetCanonicalizeUrl(combined, canonical, flags));
                EXPECT_EQ(*plain, canonical);
                // Frame source resolution combines without flags and then
                // canonicalises with its own: the same again.
                ASSERT_TRUE(InternetCombineUrl(base.base, reference.relative, combined));
                ASSERT_TRUE(InternetCanonicalizeUrl(combined, canonical, ICU_DECODE | ICU_NO_ENCODE));
                EXPECT_EQ(*plain, canonical);
            }
        }
    }
}

TEST(RemoveUserInfo, TakesTheCredentialsOutOfTheAuthorityOnly)
{
    const struct {
        const char* input;
        const char* expected;
        const char* userInfo;
    } rows[] = {
        {"http://alice:secret@h/p.html", "http://h/p.html", "alice:secret"},
        {"https://alice@h:8443/", "https://h:8443/", "alice"},
        {"http://a%40b:p%3Aw@h/x?y@z", "http://h/x?y@z", "a%40b:p%3Aw"},  // the last "@" of the authority
        {"http://h/a@b", "http://h/a@b", ""},                              // an "@" in the path stays
        {"http://h?q=a@b", "http://h?q=a@b", ""},
        {"mailto:alice@h", "mailto:alice@h", ""},                          // no authority
        {"img/a@2x.png", "img/a@2x.png", ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.input);
        std::string userInfo = "untouched";
        EXPECT_EQ(RemoveUserInfo(row.input, &userInfo), row.expected);
        EXPECT_EQ(userInfo, row.userInfo);
    }
}

TEST(ToAsciiHost, ConvertsInternationalHostsAsBrowsersDo)
{
    const struct {
        const char* input;
        const char* expected;
    } rows[] = {
        {"http://b\xC3\xBC" "cher.example/p.html", "http://xn--bcher-kva.example/p.html"},
        {"http://B\xC3\x9C" "CHER.example:8080/", "http://xn--bcher-kva.example:8080/"},  // mapped to lower case
        {"http://b%C3%BCcher.example/", "http://xn--bcher-kva.example/"},               // as a page's address repaired
        {"http://alice@b\xC3\xBC" "cher.example/", "http://alice@xn--bcher-kva.example/"},
        {"http://fa\xC3\x9F.de/", "http://xn--fa-hia.de/"},          // non-transitional: "ß" stays itself
        {"http://example.com/b\xC3\xBC" "cher", "http://example.com/b\xC3\xBC" "cher"},  // only the host
        {"http://[::1]:80/", "http://[::1]:80/"},
        {"file:///tmp/b\xC3\xBC" "cher", "file:///tmp/b\xC3\xBC" "cher"},
        {"http://\xE2\x80\xAE" "bad/", "http://\xE2\x80\xAE" "bad/"},  // refused by IDNA: left for the transfer to fail
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.input);
        EXPECT_EQ(ToAsciiHost(row.input), row.expected);
    }
}

TEST(SchemeOf, ReadsTheSchemeAsRfc3986WritesIt)
{
    const struct {
        const wchar_t* text;
        const char* scheme;   // SchemeOf of the text as it stands
        const char* written;  // SchemeOfAddress: leading blanks skipped
    } rows[] = {
        {L"http://a/", "http", "http"},
        {L"HTTP://a/", "http", "http"},
        {L"svn+ssh://a/", "svn+ssh", "svn+ssh"},
        {L"data:,x", "data", "data"},
        {L"about:blank", "about", "about"},
        {L" \t\nhttp://a/", "", "http"},
        {L"img/a.gif", "", ""},
        {L"//host/a.gif", "", ""},
        {L":x", "", ""},
        {L"1http://a/", "", ""},          // a scheme starts with a letter
        {L"a b:c", "", ""},
        {L"notes", "", ""},                // no colon at all
        {L"caf\u00E9:x", "", ""},         // no scheme holds a character outside ASCII
        {L"\uFF48ttp://a/", "", ""},      // nor a fullwidth letter
        {L"C:\\x", "c", "c"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(row.text)));
        EXPECT_EQ(SchemeOf(Narrow(row.text)), row.scheme);
        EXPECT_EQ(SchemeOfAddress(row.text), row.written);
    }
}

} // namespace
