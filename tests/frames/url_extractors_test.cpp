/*
 * Checks which movie addresses the player and embed extractors collect from a page, and how the
 * linked-frame extractor turns them into a map from full address to the forms the page wrote. A
 * table of page bodies goes through a freshly wired set of extractors, with the resulting map
 * compared as text. A second test drives the group directly and checks what is dropped and what is
 * kept between runs. The last one loads nested frames from a test server and shows that Process
 * reads a document's frames, whereas ProcessDocument reads the document it is given.
 */
#include "frames/url_extractors.h"

#include "platform/html/html_document.h"
#include "platform/html/page_loader.h"
#include "platform/net/download_cache.h"
#include "tests/support/test_server.h"

#include <gtest/gtest.h>

namespace {

using namespace ZoUrlExtractors;
using testing_support::TestServer;

constexpr char kPage[] = "http://h.test/a/page.htm";

// An <object> of a player with the movie parameter its control reads.
std::string Player(const std::string& classId, const std::string& param, const std::string& movie)
{
    // The three texts go in unescaped, so a double quote in one of them would end its attribute
    // early.
    return "<object classid=\"" + classId + "\"><param name=\"" + param + "\" value=\"" + movie + "\"></object>";
}
const std::string kFlash = "CLSID:D27CDB6E-AE6D-11CF-96B8-444553540000";
const std::string kQuickTime = "CLSID:02BF25D5-8C17-4B23-BC80-D3488ABDDC6B";
const std::string kReal = "CLSID:CFCDAA03-8BE4-11CF-B84B-0020AFBBCCFA";
const std::string kMedia = "CLSID:22D6F312-B0F6-11D0-94AB-0080C74C7E95";

ComPtr<IHTMLDocument2> Parse(const std::string& body, const std::string& url = kPage)
{
    // Each char is widened by itself without decoding, so bodies should be plain ASCII.
    return QueryInterfaceAs<IHTMLDocument2>(HtmlDocument::Parse(std::wstring(body.begin(), body.end()), url));
}

// The four players and the embeds in a group behind a linked-frame
// extractor, as the archive save wires them.
struct Wiring {
    CFlushURLExtractor flash {"OBJECT"};
    CQuickTimeURLExtractor quickTime {"OBJECT"};
    CRealPlayerURLExtractor realPlayer {"OBJECT"};
    CMediaPlayerURLExtractor mediaPlayer {"OBJECT"};
    CEmbedURLExtractor embedded {"EMBED"};
    CURLExtractorGroup group;
    CLinkedFrameURLExtractor linked;

    Wiring()
    {
        // The list's type is spelled out because the five pointers have different types, from
        // which the braces alone could not deduce a common one.
        for (CInfoExtractor* player :
             std::initializer_list<CInfoExtractor*> {&flash, &quickTime, &realPlayer, &mediaPlayer, &embedded})
            group.AddExtractor(player);
        // This points into the same object, so a copied Wiring would still run the original's
        // group.
        linked.inner = &group;
    }
};

// The found-forms map as "key<form|form> key<form>".
std::string Describe(const CLinkedFrameURLExtractor::FoundForms& forms)
{
    std::string text;
    // The expected texts depend on keys and forms coming in ascending order: "b.swf" is listed
    // before "intro.swf" although the page names it second.
    for (const auto& [key, found] : forms) {
        if (!text.empty()) text += ' ';
        text += key + '<';
        for (const std::string& form : found) text += (text.back() == '<' ? "" : "|") + form;
        text += '>';
    }
    return text;
}

TEST(UrlExtractors, FoundFormsOfPlayerMovies)
{
    struct Row {
        const char* comment;
        // A string of its own, since most bodies are joined from temporaries that a plain pointer
        // would outlive.
        std::string body;
        std::string forms;
    };
    // Forms gather under the full address: "m.swf" from one player and "../a/m.swf" from another
    // share a key with two forms, while "m.swf" written twice leaves one form. For embeds, the
    // type decides, whatever its case or trailing parameters, and an embed without a type gives
    // nothing even if its name ends in ".swf". Where both are present, qtsrc is taken over src.
    const Row rows[] = {
        {"no player", "<p>text</p>", ""},
        {"a relative name, and the full address of another",
         Player(kFlash, "movie", "intro.swf") + Player(kFlash, "movie", "http://h.test/a/b.swf"),
         "http://h.test/a/b.swf<http://h.test/a/b.swf> http://h.test/a/intro.swf<intro.swf>"},
        {"the classid in lower case", Player("clsid:d27cdb6e-ae6d-11cf-96b8-444553540000", "movie", "m.swf"),
         "http://h.test/a/m.swf<m.swf>"},
        {"two players, one address", Player(kFlash, "movie", "m.swf") + Player(kFlash, "movie", "m.swf"),
         "http://h.test/a/m.swf<m.swf>"},
        {"one movie in two relative forms", Player(kFlash, "movie", "m.swf") + Player(kMedia, "filename", "../a/m.swf"),
         "http://h.test/a/m.swf<../a/m.swf|m.swf>"},
        {"a local path", Player(kFlash, "movie", "/media/clip.swf"), "/media/clip.swf</media/clip.swf>"},
        {"each of the four players",
         Player(kQuickTime, "src", "q.mov") + Player(kReal, "src", "r.rm") + Player(kMedia, "url", "w.wmv"),
         "http://h.test/a/q.mov<q.mov> http://h.test/a/r.rm<r.rm> http://h.test/a/w.wmv<w.wmv>"},
        {"braces around the classid: not the player's text", Player("{D27CDB6E-AE6D-11CF-96B8-444553540000}", "movie", "x.swf"), ""},
        {"another control", Player("CLSID:00000000-0000-0000-0000-000000000001", "movie", "x.swf"), ""},
        {"embeds of the players' types",
         "<embed type=\"application/x-shockwave-flash\" src=\"e.swf\"><embed type=\"video/quicktime\" "
         "src=\"q.mov\" qtsrc=\"qt.mov\"><EMBED TYPE=\"Application/X-MPlayer2; x=1\" src=\"w.wmv\">",
         "http://h.test/a/e.swf<e.swf> http://h.test/a/qt.mov<qt.mov> http://h.test/a/w.wmv<w.wmv>"},
        {"an embed of another type", "<embed type=\"video/mp4\" src=\"v.mp4\"><embed src=\"x.swf\">", ""},
        {"a player's object and its embed, one movie",
         "<object classid=\"" + kFlash + "\"><param name=\"movie\" value=\"m.swf\">"
         "<embed type=\"application/x-shockwave-flash\" src=\"m.swf\"></object>",
         "http://h.test/a/m.swf<m.swf>"},
        {"an address longer than 255 characters", Player(kFlash, "movie", std::string(300, 'n') + ".swf"),
         "http://h.test/a/" + std::string(300, 'n') + ".swf<" + std::string(300, 'n') + ".swf>"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.comment);
        // Made anew for each row, because the map accumulates and would carry earlier rows'
        // addresses along.
        Wiring wiring;
        // Process would look only into frames, and these bodies have none.
        wiring.linked.ProcessDocument(Parse("<html><body>" + row.body + "</body></html>"));
        EXPECT_EQ(Describe(wiring.linked.Forms()), row.forms);
        // The address set holds the map's keys.
        std::string keys;
        for (const auto& [key, forms] : wiring.linked.Forms()) keys += key + ' ';
        std::string urls;
        for (const std::string& url : wiring.linked.Urls()) urls += url + ' ';
        // Both texts are joined in iteration order, so the set and the map must agree in order as
        // well as in content.
        EXPECT_EQ(urls, keys);
    }
}

TEST(UrlExtractors, GroupUnitesItsMembersAndEachRunStartsEmpty)
{
    Wiring wiring;
    // Run without the linked extractor, the group reports addresses as the page wrote them; they
    // are made full only in the linked one.
    wiring.group.Process(Parse(Player(kFlash, "movie", "f.swf") + Player(kMedia, "filename", "w.wmv")));
    EXPECT_EQ(wiring.flash.Urls(), (UrlSet {"f.swf"}));
    EXPECT_EQ(wiring.mediaPlayer.Urls(), (UrlSet {"w.wmv"}));
    EXPECT_EQ(wiring.group.Urls(), (UrlSet {"f.swf", "w.wmv"}));

    wiring.group.Process(Parse("<p>none</p>"));
    EXPECT_TRUE(wiring.group.Urls().empty());
    // A member is checked besides the group, whose own empty set would not reveal a member still
    // holding "f.swf".
    EXPECT_TRUE(wiring.flash.Urls().empty());

    // The map accumulates over documents; each document's addresses are
    // made full against its own address.
    wiring.linked.ProcessDocument(Parse(Player(kFlash, "movie", "m.swf"), "http://h.test/one/p.htm"));
    wiring.linked.ProcessDocument(Parse(Player(kFlash, "movie", "m.swf"), "http://h.test/two/p.htm"));
    EXPECT_EQ(Describe(wiring.linked.Forms()), "http://h.test/one/m.swf<m.swf> http://h.test/two/m.swf<m.swf>");

    // With no inner extractor there is nothing to supply addresses, and the run must leave the map
    // empty rather than fail.
    CLinkedFrameURLExtractor withoutInner;
    withoutInner.ProcessDocument(Parse(Player(kFlash, "movie", "m.swf")));
    EXPECT_TRUE(withoutInner.Forms().empty());
}

TEST(UrlExtractors, RunOverADocumentVisitsItsFramesOnly)
{
    // The cache is one shared instance, emptied so that nothing kept from an earlier test answers
    // for this server.
    net::DownloadCache::Instance().Clear();
    TestServer server;
    // Each level names a different movie, so the map tells which levels were read.
    server.Serve("/page.htm", Player(kFlash, "movie", "top.swf") + "<iframe src=\"f/frame.htm\"></iframe>");
    server.Serve("/f/frame.htm", Player(kFlash, "movie", "inner.swf") + "<iframe src=\"deeper.htm\"></iframe>");
    server.Serve("/f/deeper.htm", Player(kFlash, "movie", "deepest.swf"));
    auto page = QueryInterfaceAs<IHTMLDocument2>(html::LoadPage(server.Url("/page.htm")));
    Wiring wiring;
    wiring.linked.Process(page);
    // "top.swf" is absent because the page itself is not read, and "deepest.swf" because frames
    // inside a frame are not followed. The key has "/f/" since the name is resolved against the
    // frame's address, not the page's.
    EXPECT_EQ(Describe(wiring.linked.Forms()), server.Url("/f/inner.swf") + "<inner.swf>");
}

} // namespace
