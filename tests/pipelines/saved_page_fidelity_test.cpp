// One small page per way a saved page used to differ from the live one,
// saved complete from a loopback server and its files checked.
#include "pipelines/complete_page_pipeline.h"

#include "platform/base/text.h"
#include "tests/pipelines/complete_page_test_support.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_server.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

namespace fs = std::filesystem;
using namespace pipeline_testing;
using testing_support::ReadFileBytes;
using testing_support::SourceDir;
using testing_support::TempDir;
using testing_support::TestServer;

std::string Fixture(const std::string& name)
{
    // The name is joined below the source folder, so a missing image shows up here and not as a
    // failed save.
    return ReadFileBytes(fs::path(SourceDir()) / "tests/fixtures/sites/images" / name);
}

const std::string kGif = Fixture("dot.gif");
const std::string kPng = Fixture("pic.png");
const std::string kJpeg = Fixture("photo.jpg");

// Saves `path` of `server` to <dir>/page.htm; the saved page's text.
std::string Save(const TestServer& server, const std::string& path, const TempDir& dir)
{
    EXPECT_EQ(SaveCompletePage(LoadDocument(server.Url(path)), dir / "page.htm"), SaveOutcome::PageWritten);
    return ReadSavedHtml(dir / "page.htm");
}

// The value of the link of `element` in the start tag that holds the alt
// text `alt`.
std::string LinkAfter(const std::string& html, const std::string& element, const std::string& alt)
{
    // The alt text picks the tag and has to be unique in the page, since the first match wins.
    // From there the search goes back to the '<' and on to the '>', so the link may stand on
    // either side.
    const std::size_t at = html.find("alt=\"" + alt + "\"");
    if (at == std::string::npos) return "<none>";
    const std::size_t start = html.rfind('<', at);
    // Cutting the page down to one tag keeps the links of its neighbours out. With a tag starting
    // at 100 and its '>' at 122, the length is 122 + 1 - 100 = 23, the '>' included.
    for (const Link& link : LinksOf(html.substr(start, html.find('>', at) + 1 - start)))
        if (link.element == element) return link.value;
    return "<none>";
}

// The bytes of the file a saved link leads to; "" when it leads nowhere local.
std::string Linked(const TempDir& dir, const std::string& link)
{
    // A colon marks a full address such as one with http:, so a link still leading to the server
    // gives empty bytes and fails the comparison with an image.
    if (link.find(':') != std::string::npos) return {};
    // Saved links are relative to the page, which lies directly in dir. Nothing is unescaped here,
    // so a link must spell the file's name just as it is on disk.
    return ReadFileBytes((dir.Path() / link).lexically_normal());
}

TEST(SavedPageFidelity, Utf8WithItsMarkDoctypeAndStartTag)
{
    TestServer server;
    // ISO-8859-1 bytes, declared so: the saved file holds the same text as UTF-8.
    server.Serve("/doc/page.html",
                 "<!DOCTYPE html PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\" "
                 "\"http://www.w3.org/TR/html4/loose.dtd\">\n"
                 "<html lang=\"de\" dir=\"ltr\" class=\"doc\"><head>"
                 "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=iso-8859-1\">"
                 "<title>\xDC" "bersicht</title></head><body><p>Gr\xFC\xDF" "e &amp; &#x263A;</p></body></html>",
                 "text/html; charset=iso-8859-1");
    server.Serve("/doc/bare.html", "<p>no doctype</p>");
    TempDir dir, bare;
    const std::string html = Save(server, "/doc/page.html", dir);
    const std::string bytes = ReadFileBytes(dir / "page.htm");
    ASSERT_TRUE(bytes.starts_with("\xEF\xBB\xBF<!DOCTYPE html PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\" "
                                  "\"http://www.w3.org/TR/html4/loose.dtd\"><html lang=\"de\" dir=\"ltr\" "
                                  "class=\"doc\"><head>"))
        << bytes.substr(0, 200);
    EXPECT_TRUE(bytes.ends_with("</html>"));
    EXPECT_NE(html.find("charset=utf-8\">"), std::string::npos);
    // U umlaut is DC in ISO-8859-1 and C3 9C in UTF-8. The literal is split because a hex escape
    // takes in every hex digit that follows, here the b and e of the word.
    EXPECT_NE(html.find("<title>\xC3\x9C" "bersicht</title>"), std::string::npos);
    // The ampersand stays escaped, while the numeric reference for 263A comes back as the
    // character itself, E2 98 BA.
    EXPECT_NE(html.find("Gr\xC3\xBC\xC3\x9F" "e &amp; \xE2\x98\xBA"), std::string::npos);
    // A document without a doctype keeps none.
    EXPECT_TRUE(ReadFileBytes(bare / "page.htm").empty());
    EXPECT_TRUE(Save(server, "/doc/bare.html", bare).starts_with("<html><head></head><body><p>no doctype"));
}

TEST(SavedPageFidelity, SameDocumentLinksStayInTheDocument)
{
    TestServer server;
    // Resolved against /toc/page.html, the first three links name the page itself and differ in
    // their fragment alone; the fourth shares a fragment with the first but names another
    // document.
    server.Serve("/toc/page.html",
                 "<a href=\"#s2\">a</a><a href=\"page.html#s3\">b</a><a href=\"/toc/page.html#s4\">c</a>"
                 "<a href=\"other.html#s2\">d</a><h2 id=s2>2</h2>");
    TempDir dir;
    const std::string html = Save(server, "/toc/page.html", dir);
    std::vector<std::string> anchors;
    for (const Link& link : LinksOf(html)) anchors.push_back(link.value);
    // Own links shrink to the fragment, so they work wherever the saved page lies; the other page
    // was not saved and gets its full address.
    EXPECT_EQ(anchors, (std::vector<std::string> {"#s2", "#s3", "#s4", server.Url("/toc/other.html#s2")}));
}

TEST(SavedPageFidelity, TheBaseAddressResolvesLinksAndIsGone)
{
    TestServer server;
    // The base turns ../assets/ below /site/sub/ into /site/assets/, the one folder where the
    // sheet and the image are served; resolved against the page's own folder, both would be
    // missing.
    server.Serve("/site/sub/page.html",
                 "<html><head><base href=\"../assets/\" target=\"_self\">"
                 "<link rel=stylesheet href=\"base.css\"></head>"
                 "<body><img alt=\"pic\" src=\"pic.png\"><a href=\"next.html\">n</a>"
                 "<form action=\"find.cgi\"></form></body></html>");
    server.Serve("/site/assets/base.css", "body { margin: 0 }", "text/css");
    server.Serve("/site/assets/pic.png", kPng, "image/png");
    TempDir dir;
    const std::string html = Save(server, "/site/sub/page.html", dir);
    // Just the href goes. The target still governs how links open, while a remaining href would
    // send the local links to the wrong folder.
    EXPECT_NE(html.find("<base target=\"_self\">"), std::string::npos);
    EXPECT_EQ(html.find("href=\"../assets/\""), std::string::npos);
    EXPECT_EQ(Linked(dir, LinkAfter(html, "img", "pic")), kPng);
    for (const Link& link : LinksOf(html)) {
        SCOPED_TRACE(link.value);
        if (link.element == "link") {
            EXPECT_EQ(Linked(dir, link.value), "body { margin: 0 }");
        } else if (link.element == "a") {
            EXPECT_EQ(link.value, server.Url("/site/assets/next.html"));
        } else if (link.element == "form") {
            EXPECT_EQ(link.value, server.Url("/site/assets/find.cgi"));
        }
    }
}

TEST(SavedPageFidelity, EscapedNamesAreFetchedAndLinked)
{
    TestServer server;
    // The server decodes the request path: these are the names a browser asks for.
    server.Serve("/esc/a b.gif", kGif, "image/gif");
    // The address must carry %23 for this name: a bare # would start a fragment and ask for
    // /esc/a.
    server.Serve("/esc/a#b.png", kPng, "image/png");
    // Decoded, the segment is ..? and so neither a climb to the parent folder nor the start of a
    // query.
    server.Serve("/esc/q/..?/c.jpg", kJpeg, "image/jpeg");
    server.Serve("/esc/page.html",
                 "<img alt=\"space\" src=\"a%20b.gif\"><img alt=\"hash\" src=\"a%23b.png\">"
                 "<img alt=\"query\" src=\"q/..%3F/c.jpg\">");
    TempDir dir;
    const std::string html = Save(server, "/esc/page.html", dir);
    EXPECT_EQ(Linked(dir, LinkAfter(html, "img", "space")), kGif);
    EXPECT_EQ(Linked(dir, LinkAfter(html, "img", "hash")), kPng);
    EXPECT_EQ(Linked(dir, LinkAfter(html, "img", "query")), kJpeg);
}

TEST(SavedPageFidelity, EveryLinkIsDecidedByWhatItResolvesTo)
{
    TestServer server;
    // DocBook's climb above the shared folder and back, a query written
    // with "&amp;", and a missing image whose address ends like a saved one.
    server.Serve("/x/doc/html/pc/page.html",
                 "<img alt=\"climb\" src=\"../../../doc/src/images/prev.png\">"
                 "<img alt=\"query\" src=\"pic.php?a=1&amp;b=2\">"
                 "<img alt=\"site\" src=\"site/q.gif\"><img alt=\"missing\" src=\"../../../site/q.gif\">");
    // Three climbs from /x/doc/html/pc/ reach /x/, and doc/src/images/prev.png goes down from
    // there.
    server.Serve("/x/doc/src/images/prev.png", kPng, "image/png");
    server.Serve("/x/doc/html/pc/pic.php", kJpeg, "image/jpeg");
    server.Serve("/x/doc/html/pc/site/q.gif", kGif, "image/gif");
    TempDir dir;
    const std::string html = Save(server, "/x/doc/html/pc/page.html", dir);
    EXPECT_EQ(Linked(dir, LinkAfter(html, "img", "climb")), kPng);
    EXPECT_EQ(Linked(dir, LinkAfter(html, "img", "query")), kJpeg);
    EXPECT_EQ(Linked(dir, LinkAfter(html, "img", "site")), kGif);
    // Resolves to /x/site/q.gif, which is not served. The saved image came from
    // /x/doc/html/pc/site/q.gif, so matching by the ending site/q.gif would link the wrong
    // picture.
    EXPECT_EQ(LinkAfter(html, "img", "missing"), server.Url("/x/site/q.gif"));
}

} // namespace
