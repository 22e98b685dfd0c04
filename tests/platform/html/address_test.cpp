#include "platform/html/address.h"

#include <gtest/gtest.h>

namespace {

TEST(ResolveAddress, ResolvesAndRepairsPageAddresses)
{
    struct Row {
        const char* base;
        const wchar_t* reference;
        const char* expected;   // "" when it cannot be resolved
    };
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
        SCOPED_TRACE(testing::Message() << row.base << " + " << testing::PrintToString(std::wstring(row.reference)));
        EXPECT_EQ(html::ResolveAddress(row.base, row.reference), row.expected);
    }
}

} // namespace
