/*
 * Loads pages from small local web servers and from disk with the default engine, then reads back
 * their frames, images, sheets and scripts through the document interfaces. The helpers at the top
 * turn those interface calls into plain values that the tests can compare. The servers' hit counts
 * and the shared download cache show what was transferred and how often, which is why the fixture
 * empties the cache around each test. Further tests cover the limits on frames and text, the
 * messages of failed loads, the browser control that shows a page, and the choice of character
 * encoding.
 */
#include "platform/html/page_loader.h"

#include "platform/base/text.h"
#include "platform/html/address.h"
#include "platform/html/document_interfaces.h"
#include "platform/html/element_interfaces.h"
#include "platform/html/frame_interfaces.h"
#include "platform/html/style_sheet_interfaces.h"
#include "platform/html/web_browser.h"
#include "platform/net/content_limits.h"
#include "platform/net/download_cache.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_server.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <regex>
#include <sys/stat.h>

namespace {

using testing_support::ReadFileBytes;
using testing_support::SourceDir;
using testing_support::TempDir;
using testing_support::TestServer;

std::string SitesDir()
{
    // A file: address needs an absolute path, and without dot segments the path compares equal to
    // the one a loaded page reports.
    return std::filesystem::absolute(SourceDir() + "/tests/fixtures/sites").lexically_normal().string();
}

std::uint64_t FixtureSize(const std::string& file)
{
    // Expected sizes are read from the fixtures themselves, so replacing a picture does not mean
    // changing numbers here.
    return std::filesystem::file_size(SitesDir() + "/" + file);
}

// The server offers the fixture folder from the root. Tests add pages of their own beside it, or
// start another server where they need handlers or a second origin.
class LoaderTest : public ::testing::Test {
protected:
    LoaderTest() { server_.ServeFolder("/", SitesDir()); }
    // Cleared before and after: the hit counts must start without cached answers, and the next
    // suite in the process should not find this one's files.
    void SetUp() override { net::DownloadCache::Instance().Clear(); }
    void TearDown() override { net::DownloadCache::Instance().Clear(); }

    ComPtr<IHTMLDocument2> Load(const std::string& address)
    {
        // LoadPage throws when the page cannot be had, so a test that loads a missing page ends
        // with that exception and not with a null pointer.
        ComPtr<HtmlDocument> document = html::LoadPage(address);
        return QueryInterfaceAs<IHTMLDocument2>(document);
    }

    TestServer server_;
};

std::wstring Title(IHTMLDocument2* document)
{
    std::wstring title;
    // The result of the call is not looked at. A failure would leave the string empty and show up
    // as a wrong title.
    document->get_title(&title);
    return title;
}

std::string Url(IHTMLDocument2* document)
{
    std::wstring url;
    document->get_URL(&url);
    return Narrow(url);
}

// The document of frame `index`, with the call's result.
ComPtr<IHTMLDocument2> FrameDocument(IHTMLDocument2* document, int index, HRESULT* result = nullptr)
{
    // Goes from the frame collection to the frame's window and from there to its document. The
    // result is written just when the window was reached, so a caller that expects a refusal
    // starts with S_OK and one that expects success starts with E_FAIL. An untouched value then
    // fails the test.
    ComPtr<IHTMLFramesCollection2> frames;
    if (FAILED(document->get_frames(frames.put())) || !frames) return nullptr;
    VARIANT position(static_cast<std::int32_t>(index));
    VARIANT window;
    if (FAILED(frames->item(&position, &window))) return nullptr;
    auto frameWindow = QueryInterfaceAs<IHTMLWindow2>(window.Object());
    if (!frameWindow) return nullptr;
    ComPtr<IHTMLDocument2> child;
    HRESULT hr = frameWindow->get_document(child.put());
    if (result) *result = hr;
    return child;
}

int FrameCount(IHTMLDocument2* document)
{
    ComPtr<IHTMLFramesCollection2> frames;
    // Stays at -1 if the collection cannot be had, so that this is not taken for a page without
    // frames.
    std::int32_t length = -1;
    if (SUCCEEDED(document->get_frames(frames.put())) && frames) frames->get_length(&length);
    return length;
}

// The defaults describe an image that was not loaded. The size in bytes is text because the
// interface gives it as text, empty when there is none.
struct ImageState {
    bool complete = false;
    std::string src;
    std::string fileSize;
    int width = 0;
    int height = 0;
    std::string mimeType;
};

// The document's images by position ("0", "1", ...).
std::map<std::string, ImageState> Images(IHTMLDocument2* document)
{
    // Keyed by the position in the collection. Something that is no image is skipped but keeps its
    // number, so the keys of the others do not shift.
    std::map<std::string, ImageState> images;
    ComPtr<IHTMLElementCollection> collection;
    if (FAILED(document->get_images(collection.put())) || !collection) return images;
    std::int32_t length = 0;
    collection->get_length(&length);
    for (std::int32_t i = 0; i < length; ++i) {
        ComPtr<IDispatch> item;
        collection->item(VARIANT(i), VARIANT(0), item.put());
        auto image = QueryInterfaceAs<IHTMLImgElement>(item);
        if (!image) continue;
        ImageState state;
        VARIANT_BOOL complete = VARIANT_FALSE;
        image->get_complete(&complete);
        state.complete = complete == VARIANT_TRUE;
        // One string serves three calls in turn, and each value is copied into the state before
        // the next call overwrites it.
        std::wstring text;
        image->get_src(&text);
        state.src = Narrow(text);
        image->get_fileSize(&text);
        state.fileSize = Narrow(text);
        image->get_mimeType(&text);
        state.mimeType = Narrow(text);
        std::int32_t size = 0;
        image->get_width(&size);
        state.width = size;
        image->get_height(&size);
        state.height = size;
        images[std::to_string(i)] = state;
    }
    return images;
}

// A copy of what one sheet reports, so it can be checked after the document is gone.
struct SheetState {
    std::string href;
    std::wstring cssText;
    std::string imports;   // "address charset" of each imported sheet, "|" between
};

std::vector<SheetState> Sheets(IHTMLDocument2* document)
{
    std::vector<SheetState> sheets;
    ComPtr<IHTMLStyleSheetsCollection> collection;
    if (FAILED(document->get_styleSheets(collection.put())) || !collection) return sheets;
    std::int32_t length = 0;
    collection->get_length(&length);
    for (std::int32_t i = 0; i < length; ++i) {
        VARIANT position(i);
        VARIANT item;
        collection->item(&position, &item);
        auto sheet = QueryInterfaceAs<IHTMLStyleSheet>(item.Object());
        if (!sheet) continue;
        SheetState state;
        std::wstring href;
        sheet->get_href(&href);
        state.href = Narrow(href);
        sheet->get_cssText(&state.cssText);
        // Imports hang below the sheet that names them and are not entries of the document's own
        // list, so they are read here through a second collection.
        ComPtr<IHTMLStyleSheetsCollection> imports;
        sheet->get_imports(imports.put());
        std::int32_t count = 0;
        imports->get_length(&count);
        for (std::int32_t j = 0; j < count; ++j) {
            VARIANT at(j);
            VARIANT imported;
            imports->item(&at, &imported);
            auto importedSheet = QueryInterfaceAs<IHTMLStyleSheet>(imported.Object());
            std::wstring address, charset;
            importedSheet->get_href(&address);
            importedSheet->get_charset(&charset);
            // Two imports come out as "a.css utf-8|b.css koi8-r", for example. The order of the
            // imports is therefore part of the comparison.
            state.imports += (state.imports.empty() ? "" : "|") + Narrow(address) + " " + Narrow(charset);
        }
        sheets.push_back(state);
    }
    return sheets;
}

// Address and text are kept apart: a script from a file has the first, an inline one the second.
struct ScriptState {
    std::string src;
    std::wstring text;
};

std::vector<ScriptState> Scripts(IHTMLDocument2* document)
{
    std::vector<ScriptState> scripts;
    ComPtr<IHTMLElementCollection> collection;
    if (FAILED(document->get_scripts(collection.put())) || !collection) return scripts;
    std::int32_t length = 0;
    collection->get_length(&length);
    for (std::int32_t i = 0; i < length; ++i) {
        ComPtr<IDispatch> item;
        collection->item(VARIANT(i), VARIANT(0), item.put());
        auto script = QueryInterfaceAs<IHTMLScriptElement>(item);
        // Skipped entries leave no gap here, unlike in the image map, so an index counts script
        // elements.
        if (!script) continue;
        ScriptState state;
        std::wstring src;
        script->get_src(&src);
        state.src = Narrow(src);
        script->get_text(&state.text);
        scripts.push_back(state);
    }
    return scripts;
}

// ---------------------------------------------------------------------------
// Frames

TEST_F(LoaderTest, FrameSetWithAnInlineFrameGivesADocumentPerFrame)
{
    auto page = Load(server_.Url("/frames/index.html"));
    ASSERT_TRUE(page);
    EXPECT_EQ(Title(page.get()), L"Frames");
    EXPECT_EQ(Url(page.get()), server_.Url("/frames/index.html"));
    // Direct frames alone are counted. The right frame holds a further one, which is reached
    // through that frame's own document.
    ASSERT_EQ(FrameCount(page.get()), 2);

    auto left = FrameDocument(page.get(), 0);
    auto right = FrameDocument(page.get(), 1);
    // The titles below are read through these pointers, so a missing frame has to stop the test.
    ASSERT_TRUE(left && right);
    EXPECT_EQ(Title(left.get()), L"Left");
    EXPECT_EQ(Url(left.get()), server_.Url("/frames/left.html"));
    EXPECT_EQ(Title(right.get()), L"Right");
    EXPECT_EQ(FrameCount(left.get()), 0);

    // The frames' own subresources were loaded too.
    auto leftImages = Images(left.get());
    ASSERT_EQ(leftImages.size(), 1u);
    EXPECT_TRUE(leftImages["0"].complete);
    auto rightSheets = Sheets(right.get());
    ASSERT_EQ(rightSheets.size(), 1u);
    // The whole text of the sheet must match the file on disk, which also shows that the frame's
    // relative address was resolved properly.
    EXPECT_EQ(Narrow(rightSheets[0].cssText), ReadFileBytes(SitesDir() + "/styles/site.css"));

    ASSERT_EQ(FrameCount(right.get()), 1);
    auto inner = FrameDocument(right.get(), 0);
    ASSERT_TRUE(inner);
    EXPECT_EQ(Title(inner.get()), L"Inner");
    auto innerImages = Images(inner.get());
    ASSERT_EQ(innerImages.size(), 1u);
    EXPECT_TRUE(innerImages["0"].complete);
    EXPECT_EQ(innerImages["0"].width, 5);
}

TEST_F(LoaderTest, CrossOriginFrameCannotBeReachedWhileItsSiblingsCan)
{
    // A second server has another port, and that alone makes it another origin.
    TestServer other;
    other.ServeFolder("/", SitesDir());
    std::string page = ReadFileBytes(SitesDir() + "/cross_origin/index.html");
    // The fixture holds a placeholder for the other origin, because the server's port is known
    // only once it runs.
    page = std::regex_replace(page, std::regex(R"(\{\{OTHER_ORIGIN\}\})"), other.Url(""));
    // Served beside the fixture's own files, under a name the folder lacks.
    server_.Serve("/cross_origin/page.html", page);

    auto document = Load(server_.Url("/cross_origin/page.html"));
    ASSERT_EQ(FrameCount(document.get()), 3);

    // Each value starts as the opposite of what is expected, so a call that never wrote it cannot
    // pass.
    HRESULT first = E_FAIL, foreign = S_OK, last = E_FAIL;
    auto same = FrameDocument(document.get(), 0, &first);
    auto refused = FrameDocument(document.get(), 1, &foreign);
    auto sibling = FrameDocument(document.get(), 2, &last);
    EXPECT_TRUE(SUCCEEDED(first) && same);
    EXPECT_TRUE(FAILED(foreign));
    EXPECT_FALSE(refused);
    EXPECT_TRUE(SUCCEEDED(last) && sibling);
    ASSERT_TRUE(same && sibling);
    EXPECT_EQ(Title(same.get()), L"Same origin");
    EXPECT_EQ(Title(sibling.get()), L"Sibling");
    EXPECT_TRUE(Images(same.get())["0"].complete);
}

TEST_F(LoaderTest, FrameRedirectedToAnotherOriginCannotBeReached)
{
    TestServer other;
    other.Serve("/elsewhere.html", "<title>Elsewhere</title>");
    // The frame's src is on the page's own origin and the answer sends it to the other server.
    // Access has to be judged by where the document came from in the end.
    TestServer server([&](httplib::Server& s) {
        s.Get("/go.html", [&](const httplib::Request&, httplib::Response& reply) {
            reply.set_redirect(other.Url("/elsewhere.html"), 302);
        });
    });
    // No handler serves gone.html, so its frame gets the server's 404 page.
    server.Serve("/page.html", "<iframe src=\"go.html\"></iframe><iframe src=\"stay.html\"></iframe>"
                               "<iframe src=\"gone.html\"></iframe>");
    server.Serve("/stay.html", "<title>Stay</title>");

    auto document = Load(server.Url("/page.html"));
    ASSERT_EQ(FrameCount(document.get()), 3);
    // A frame answered with an error status shows the server's own page, as
    // in a browser.
    auto gone = FrameDocument(document.get(), 2);
    ASSERT_TRUE(gone);
    EXPECT_EQ(Url(gone.get()), server.Url("/gone.html"));
    HRESULT result = S_OK;
    EXPECT_FALSE(FrameDocument(document.get(), 0, &result));
    EXPECT_TRUE(FAILED(result));
    auto stay = FrameDocument(document.get(), 1);
    ASSERT_TRUE(stay);
    EXPECT_EQ(Title(stay.get()), L"Stay");
    // The redirect was followed and the document fetched once. Being out of reach does not mean
    // that it was not loaded.
    EXPECT_EQ(other.Hits("/elsewhere.html"), 1);
}

TEST_F(LoaderTest, FramesNestAtMostSixteenDeep)
{
    TestServer server([](httplib::Server& s) {
        // One handler answers for any level, and each page frames the next, so the chain would go
        // on for ever without a limit in the loader.
        s.Get(R"(/deep/(\d+)\.html)", [](const httplib::Request& request, httplib::Response& reply) {
            int level = std::stoi(request.matches[1]);
            reply.set_content("<title>" + std::to_string(level) + "</title><iframe src=\""
                                  + std::to_string(level + 1) + ".html\"></iframe>",
                              "text/html");
        });
    });
    auto document = Load(server.Url("/deep/0.html"));
    int depth = 0;
    // Walks down through the first frame of each document until one has no document to give,
    // counting the steps.
    while (auto child = FrameDocument(document.get(), 0)) {
        document = child;
        ++depth;
    }
    // The page itself is level 0 and its frames are levels 1 to 16, so the last document reached
    // has the title 16.
    EXPECT_EQ(depth, html::kMaxFrameDepth);
    EXPECT_EQ(Title(document.get()), std::to_wstring(html::kMaxFrameDepth));
    EXPECT_EQ(FrameCount(document.get()), 1); // the frame is there, without a document
    EXPECT_EQ(server.Hits("/deep/16.html"), 1);
    // The limit is applied before the transfer: the address that would lie too deep is never asked
    // for.
    EXPECT_EQ(server.Hits("/deep/17.html"), 0);
}

TEST_F(LoaderTest, FramesThatEachFrameSeveralAreBoundedInNumber)
{
    // Three new frames per document: sixteen levels would be millions.
    std::atomic<int> served {0};
    TestServer server([&](httplib::Server& s) {
        s.Get(R"(/fan/(\d+)\.html)", [&](const httplib::Request& request, httplib::Response& reply) {
            ++served;
            long id = std::stol(request.matches[1]);
            std::string page;
            // Page 0 frames 1, 2 and 3, page 1 frames 4, 5 and 6, and so on. No number comes
            // twice, so neither the cache nor the stop for pages that frame themselves can keep
            // the count down.
            for (long child = 3 * id + 1; child <= 3 * id + 3; ++child)
                page += "<iframe src=\"" + std::to_string(child) + ".html\"></iframe>";
            reply.set_content(page, "text/html");
        });
    });
    auto document = Load(server.Url("/fan/0.html"));
    EXPECT_EQ(FrameCount(document.get()), 3);
    EXPECT_TRUE(FrameDocument(document.get(), 2));
    // The limit counts frame documents, and the one extra request is the page that holds them.
    EXPECT_EQ(served.load(), html::kMaxFrameDocuments + 1);
}

TEST_F(LoaderTest, BlankFrameIsAnEmptyDocumentOfTheSameOrigin)
{
    // This address needs no transfer, yet the frame must have a document that can be reached, not
    // a null one.
    server_.Serve("/blank.html", "<iframe src=\"about:blank\"></iframe>");
    auto document = Load(server_.Url("/blank.html"));
    auto blank = FrameDocument(document.get(), 0);
    ASSERT_TRUE(blank);
    EXPECT_EQ(Url(blank.get()), "about:blank");
    EXPECT_EQ(FrameCount(blank.get()), 0);
}

TEST_F(LoaderTest, PageThatFramesItselfStopsAtOnce)
{
    auto document = Load(server_.Url("/self_frame/index.html"));
    ASSERT_EQ(FrameCount(document.get()), 2);
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        HRESULT result = S_OK;
        EXPECT_FALSE(FrameDocument(document.get(), i, &result));
        // The frames exist as elements and are counted above, but asking for their document fails,
        // as it does for a frame out of reach.
        EXPECT_TRUE(FAILED(result));
    }
    // The page was transferred for the top document and not again for either of its two frames.
    EXPECT_EQ(server_.Hits("/self_frame/index.html"), 1);
}

// ---------------------------------------------------------------------------
// Images, sheets, scripts

TEST_F(LoaderTest, ImagesReportWhatWasLoaded)
{
    auto document = Load(server_.Url("/images/index.html"));
    auto images = Images(document.get());
    const std::string gifSize = std::to_string(FixtureSize("images/dot.gif"));
    // The third picture after the first is the same GIF again. The PNG gets its height from the
    // given width: 50 times 4/5 is 40. The missing file still has its address but neither size nor
    // type.
    const struct {
        const char* index;
        const char* file;
        bool complete;
        std::string fileSize;
        int width, height;
        const char* mimeType;
    } cases[] = {
        {"0", "dot.gif", true, gifSize, 3, 2, "GIF Image"},
        // Only a width given: the height keeps the picture's 5:4 ratio.
        {"1", "pic.png", true, std::to_string(FixtureSize("images/pic.png")), 50, 40, "PNG Image"},
        {"2", "photo.jpg", true, std::to_string(FixtureSize("images/photo.jpg")), 20, 30, "JPEG Image"},
        {"3", "dot.gif", true, gifSize, 3, 2, "GIF Image"},
        {"4", "missing.png", false, "", 0, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        // The map would create an empty entry for an unknown key, so its presence is checked
        // before it is read.
        ASSERT_TRUE(images.count(c.index));
        const ImageState& image = images[c.index];
        EXPECT_EQ(image.src, server_.Url(std::string("/images/") + c.file));
        EXPECT_EQ(image.complete, c.complete);
        EXPECT_EQ(image.fileSize, c.fileSize);
        // For the missing picture the dimensions are left unchecked.
        if (c.complete) {
            EXPECT_EQ(image.width, c.width);
            EXPECT_EQ(image.height, c.height);
        }
        EXPECT_EQ(image.mimeType, c.mimeType);
    }
    // The GIF shown twice went over the wire once.
    EXPECT_EQ(server_.Hits("/images/dot.gif"), 1);
    // A failed answer is remembered like a good one, so the missing picture is asked for once.
    EXPECT_EQ(server_.Hits("/images/missing.png"), 1);
}

TEST_F(LoaderTest, DataAddressImageIsLoaded)
{
    // dot.gif, base64-encoded.
    std::string gif = ReadFileBytes(SitesDir() + "/images/dot.gif");
    static const char kDigits[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string encoded;
    // Takes three bytes as one 24-bit number and writes it as four digits of six bits each. The
    // first bytes of a GIF, 47 49 46 in hexadecimal, split into 17, 52, 37 and 6, which gives
    // "R0lG".
    for (std::size_t i = 0; i < gif.size(); i += 3) {
        // The cast keeps bytes from 80 upwards from being widened as negative numbers, which would
        // set all the higher bits.
        unsigned block = static_cast<unsigned char>(gif[i]) << 16;
        if (i + 1 < gif.size()) block |= static_cast<unsigned char>(gif[i + 1]) << 8;
        if (i + 2 < gif.size()) block |= static_cast<unsigned char>(gif[i + 2]);
        encoded += kDigits[(block >> 18) & 63];
        encoded += kDigits[(block >> 12) & 63];
        // A last group of one byte ends in two equals signs and one of two bytes in a single one,
        // so the length stays a multiple of four.
        encoded += i + 1 < gif.size() ? kDigits[(block >> 6) & 63] : '=';
        encoded += i + 2 < gif.size() ? kDigits[block & 63] : '=';
    }
    // The second picture holds characters that are not base64 digits. It must end up incomplete
    // without keeping the first from loading.
    server_.Serve("/data.html", "<img src=\"data:image/gif;base64," + encoded + "\">"
                                    "<img src=\"data:image/gif;base64,@@not base64@@\">");
    auto images = Images(Load(server_.Url("/data.html")).get());
    ASSERT_EQ(images.size(), 2u);
    EXPECT_TRUE(images["0"].complete);
    // The size is that of the decoded picture, not of the longer text in the address.
    EXPECT_EQ(images["0"].fileSize, std::to_string(gif.size()));
    EXPECT_EQ(images["0"].width, 3);
    EXPECT_FALSE(images["1"].complete);
}

TEST_F(LoaderTest, StyleSheetsCarryTheirText)
{
    // The document lives until the end of this statement. The checks after it work on the copies
    // in the list.
    auto sheets = Sheets(Load(server_.Url("/styles/index.html")).get());
    // The icon link is no style sheet; imported sheets are not listed.
    ASSERT_EQ(sheets.size(), 4u);
    // A sheet written in the page has no address of its own.
    EXPECT_EQ(sheets[0].href, "");
    EXPECT_EQ(sheets[0].cssText, L"body { color: red; }");
    EXPECT_EQ(sheets[1].href, server_.Url("/styles/site.css"));
    EXPECT_EQ(Narrow(sheets[1].cssText), ReadFileBytes(SitesDir() + "/styles/site.css"));
    // Declared ISO-8859-1 by @charset: the byte E9 is "é".
    EXPECT_EQ(sheets[2].href, server_.Url("/styles/latin1.css"));
    EXPECT_NE(sheets[2].cssText.find(L"caf\u00e9"), std::wstring::npos) << Narrow(sheets[2].cssText);
    EXPECT_EQ(sheets[3].href, server_.Url("/styles/missing.css"));
    // A sheet that could not be fetched keeps its place in the list, with its address and an empty
    // text.
    EXPECT_EQ(sheets[3].cssText, L"");
    // Imported sheets are the imports of the sheet that imports them, read
    // (like it) in the page's encoding, which is the default one.
    EXPECT_EQ(server_.Hits("/styles/imported.css"), 1);
    EXPECT_EQ(sheets[1].imports, server_.Url("/styles/imported.css") + " windows-1252");
}

TEST_F(LoaderTest, SheetsBringTheirImportsAndFilesIntoTheCache)
{
    // The first address redirects into a deeper folder. The picture named in that sheet must be
    // resolved against the final address, giving /css/deep/x.png and not /css/x.png.
    TestServer server([](httplib::Server& http) {
        http.Get("/css/moved.css", [](const httplib::Request&, httplib::Response& response) {
            response.set_redirect("/css/deep/moved.css");
        });
    });
    // The page names files in different ways: linked sheets, an import in a style element, both
    // candidates of a srcset, a video's poster and a style attribute. Each has to be found by the
    // loader.
    server.Serve("/page.html",
                 "<link rel=stylesheet href=css/a.css><link rel=stylesheet href=css/moved.css>"
                 "<style>@import 'css/b.css';</style>"
                 "<img srcset='i/1.png 1x, i/2.png 2x'><video poster=i/p.png></video>"
                 "<p style='background: url(i/s.png)'>");
    // a.css imports c.css, which imports a.css again: the loop ends.
    server.Serve("/css/a.css", "@import 'c.css'; @import 'a.css'; p { background: url(../i/bg.png) }",
                 "text/css; charset=koi8-r");
    // Names a file that nobody serves, to see that it is asked for once and left out of the list
    // of files.
    server.Serve("/css/c.css", "@import url(a.css); q { background: url(/i/missing.png) }", "text/css");
    server.Serve("/css/b.css", "@font-face { font-family: F; src: url(f.woff2) format('woff2') }", "text/css");
    server.Serve("/css/deep/moved.css", "p { background: url(x.png) }", "text/css");
    // The bodies are no real pictures or fonts. Finding and keeping the files must not depend on
    // decoding them.
    for (const char* path : {"/i/1.png", "/i/2.png", "/i/p.png", "/i/s.png", "/i/bg.png", "/css/f.woff2",
                             "/css/deep/x.png"})
        server.Serve(path, std::string("bytes of ") + path, "application/octet-stream");

    auto document = Load(server.Url("/page.html"));
    // The missing picture is in this list on purpose: the cache holds an entry for a failed
    // address too, which saves asking again.
    for (const char* path : {"/css/a.css", "/css/b.css", "/css/c.css", "/css/deep/moved.css", "/i/1.png",
                             "/i/2.png", "/i/p.png", "/i/s.png", "/i/bg.png", "/css/f.woff2", "/css/deep/x.png",
                             "/i/missing.png"}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(server.Hits(path), 1);
        EXPECT_TRUE(net::DownloadCache::Instance().Lookup(server.Url(path)));
    }

    auto sheets = Sheets(document.get());
    ASSERT_EQ(sheets.size(), 3u);
    // An imported sheet falls back on the encoding of the one importing it.
    EXPECT_EQ(sheets[0].imports, server.Url("/css/c.css") + " KOI8-R");
    // The redirected sheet has no imports, and its neighbours' imports must not show up here.
    EXPECT_EQ(sheets[1].imports, "");
    EXPECT_EQ(sheets[2].imports, server.Url("/css/b.css") + " windows-1252");

    // Every file that loaded, once, in document order (what a sheet names
    // where the sheet is); the missing one is not among them.
    auto files = QueryInterfaceAs<IHTMLDocumentFiles>(document);
    ASSERT_TRUE(files);
    std::int32_t count = 0;
    files->get_fileCount(&count);
    // All files go into one text, a line for each, so a single comparison covers which files are
    // there, their order and their initiators.
    std::string listed;
    for (std::int32_t i = 0; i < count; ++i) {
        std::wstring url, initiator;
        files->getFile(i, &url, &initiator);
        // Cuts off the server's own address, whose port changes from run to run, and leaves the
        // path.
        listed += Narrow(initiator) + " " + Narrow(url).substr(server.Url("").size()) + "\n";
    }
    // The first line comes from the first sheet, whose import adds just the missing file. The
    // redirected sheet and the imported one follow, then the elements of the body. The sheets
    // themselves are not listed.
    EXPECT_EQ(listed, "css /i/bg.png\ncss /css/deep/x.png\ncss /css/f.woff2\n"
                      "img /i/1.png\nimg /i/2.png\nvideo /i/p.png\ncss /i/s.png\n");
}

TEST_F(LoaderTest, TextsPastTheBoundAreNotReadAndProgressIsReported)
{
    // The limits are shared, so they are put back as soon as the last load that needs them is
    // done.
    const net::ContentLimits saved = net::CurrentContentLimits();
    net::CurrentContentLimits().maxTextBytes = 1000;
    server_.Serve("/bound/page.html", "<html><head><link rel=stylesheet href=small.css>"
                                      "<link rel=stylesheet href=large.css></head>"
                                      "<body><iframe src=large.html></iframe></body></html>");
    server_.Serve("/bound/small.css", "p { color: red }", "text/css");
    // The rule stands at the front and blanks make up the excess, so a sheet cut off at the bound
    // would still show the rule. The empty text expected below means that no part of it was read.
    server_.Serve("/bound/large.css", "p { color: blue }" + std::string(2000, ' '), "text/css");
    // The image comes at the very start of the document for the same reason: even the part before
    // the bound must not be read.
    server_.Serve("/bound/large.html", "<html><body><img src=never.gif>" + std::string(2000, ' '));
    std::vector<net::TransferProgress> reports;
    html::LoadOptions options;
    // Keeps a copy of each report, so the last one can be looked at after the load.
    options.progress = [&](const net::TransferProgress& p) { reports.push_back(p); };
    ComPtr<HtmlDocument> document = html::LoadPage(server_.Url("/bound/page.html"), options);

    auto sheets = Sheets(QueryInterfaceAs<IHTMLDocument2>(document).get());
    ASSERT_EQ(sheets.size(), 2u);
    EXPECT_EQ(sheets[0].cssText, L"p { color: red }");
    EXPECT_EQ(sheets[1].cssText, L"");  // kept, with no text read
    // A document past the bound is not read: it has no element and loads
    // nothing.
    auto large = html::LoadPage(server_.Url("/bound/large.html"));
    net::CurrentContentLimits() = saved;
    ComPtr<IHTMLElement> root;
    large->get_documentElement(root.put());
    EXPECT_FALSE(root);
    // The frame and the separate load above both had the chance to ask for this picture.
    EXPECT_EQ(server_.Hits("/bound/never.gif"), 0);
    // The last report counts every transfer and every byte.
    ASSERT_FALSE(reports.empty());
    // The four are the page, its two sheets and the frame. The second load was made without these
    // options and is not counted.
    EXPECT_EQ(reports.back().finished, 4u);
    EXPECT_EQ(reports.back().requested, 4u);
    // Two of the bodies are over 2000 bytes each, so the sum passes 4000 just if the files beyond
    // the bound are counted with their real size.
    EXPECT_GT(reports.back().bytes, 4000u);
}

TEST_F(LoaderTest, ScriptsKeepTheirOwnText)
{
    auto scripts = Scripts(Load(server_.Url("/scripts/index.html")).get());
    ASSERT_EQ(scripts.size(), 3u);
    EXPECT_EQ(scripts[0].src, "");
    EXPECT_EQ(scripts[0].text, L"var inline = 1;");
    EXPECT_EQ(scripts[1].src, server_.Url("/scripts/app.js"));
    // A script from a file reports no text of its own, although the file was fetched, as the hit
    // count below shows.
    EXPECT_EQ(scripts[1].text, L"");
    EXPECT_EQ(scripts[2].src, server_.Url("/scripts/missing.js"));
    EXPECT_EQ(server_.Hits("/scripts/app.js"), 1);
    EXPECT_EQ(server_.Hits("/scripts/missing.js"), 1);
}

TEST_F(LoaderTest, EveryResourceIsTransferredOnceAndKeptInTheCache)
{
    // The three loads share one cache, which is cleared between tests and not between loads, so a
    // file used by two of the pages must not be transferred twice.
    Load(server_.Url("/images/index.html"));
    // The frame set uses the same GIF, sheet and script as other sites.
    Load(server_.Url("/frames/index.html"));
    Load(server_.Url("/scripts/index.html"));
    for (const char* path : {"/images/index.html", "/images/dot.gif", "/images/pic.png",
                             "/frames/index.html", "/frames/right.html", "/styles/site.css",
                             "/scripts/app.js"}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(server_.Hits(path), 1);
        auto cached = net::DownloadCache::Instance().Lookup(server_.Url(path));
        ASSERT_TRUE(cached);
        // The cache holds the bytes as they came over the wire, before any decoding, so they can
        // be compared with the file.
        EXPECT_EQ(cached->body->ReadAll(), ReadFileBytes(SitesDir() + path));
    }
}

// ---------------------------------------------------------------------------
// file: pages

TEST_F(LoaderTest, FilePageReadsItsImagesAndFramesFromDisk)
{
    const std::string images = html::FileUrlOfPath(SitesDir() + "/images/index.html");
    auto document = Load(images);
    // The document keeps the file: address it was loaded from, which its relative addresses are
    // resolved against.
    EXPECT_EQ(Url(document.get()), images);
    auto loaded = Images(document.get());
    EXPECT_TRUE(loaded["0"].complete);
    EXPECT_EQ(loaded["0"].fileSize, std::to_string(FixtureSize("images/dot.gif")));
    EXPECT_EQ(loaded["0"].width, 3);
    EXPECT_TRUE(loaded["2"].complete);
    EXPECT_FALSE(loaded["4"].complete); // missing.png is not on disk either

    // Frames of a file: page are file: documents of the same origin.
    auto frames = Load(html::FileUrlOfPath(SitesDir() + "/frames/index.html"));
    // Goes two levels down, because the frame inside a frame has to be let through by the same
    // rule as the first.
    auto right = FrameDocument(frames.get(), 1);
    ASSERT_TRUE(right);
    auto inner = FrameDocument(right.get(), 0);
    ASSERT_TRUE(inner);
    EXPECT_TRUE(Images(inner.get())["0"].complete);
}

TEST_F(LoaderTest, LocalPathIsLoadedAsAFileAddress)
{
    TempDir dir;
    // The page's own name has a plain blank, while its image is written with %20. Both have to
    // arrive at the right file on disk.
    testing_support::WriteFileBytes(dir.Path() / "my page.html", "<title>Mine</title><img src=\"a%20b.gif\">");
    std::filesystem::copy_file(SitesDir() + "/images/dot.gif", dir.Path() / "a b.gif");

    const std::string path = (dir.Path() / "my page.html").string();
    EXPECT_EQ(html::PageAddressFor(path), html::FileUrlOfPath(path));
    // The way from path to address and back must give the same path, blank included.
    EXPECT_EQ(html::PathOfFileUrl(html::FileUrlOfPath(path)), path);
    // Here the loader gets the bare path and has to turn it into an address by itself.
    auto document = Load(path);
    EXPECT_EQ(Title(document.get()), L"Mine");
    EXPECT_TRUE(Images(document.get())["0"].complete);
}

TEST_F(LoaderTest, WebPageNeverReadsFileAddresses)
{
    auto document = Load(server_.Url("/web_names_file/index.html"));
    auto images = Images(document.get());
    // The element still reports the address it was given. What is refused is the loading.
    EXPECT_EQ(images["0"].src, "file:///etc/passwd");
    EXPECT_FALSE(images["0"].complete);
    EXPECT_EQ(images["0"].fileSize, "");
    // The second image shows that the page goes on loading after the refusal.
    EXPECT_TRUE(images["1"].complete);
    HRESULT result = S_OK;
    EXPECT_FALSE(FrameDocument(document.get(), 0, &result));
    EXPECT_TRUE(FAILED(result));
    // Even an entry for a failed load is absent, so the address never got as far as the cache.
    EXPECT_FALSE(net::DownloadCache::Instance().Lookup("file:///etc/passwd"));
}

// ---------------------------------------------------------------------------
// Errors

TEST_F(LoaderTest, PageThatCannotBeLoadedIsReportedWithAReason)
{
    int closedPort = 0;
    {
        // The server goes away at the end of the block, which leaves a port that refuses
        // connections.
        TestServer gone;
        closedPort = gone.Port();
    }
    TempDir dir;
    // Opening a pipe for reading waits until somebody writes to it, and here nobody does. The
    // loader has to look at the kind of file first, or this test would hang.
    ASSERT_EQ(::mkfifo((dir / "fifo.html").c_str(), 0600), 0);
    // Each reason is a fragment of the message, which leaves the rest of the wording free.
    // "onnect" fits the word with a small or a capital letter.
    const struct {
        std::string address;
        const char* reason; // part of the message
    } cases[] = {
        {server_.Url("/no/such/page.html"), "HTTP 404"},
        {"http://127.0.0.1:" + std::to_string(closedPort) + "/", "onnect"},
        {html::FileUrlOfPath(dir / "absent.html"), "No such file"},
        {html::FileUrlOfPath(dir.Path().string()), "folder"},
        {html::FileUrlOfPath(dir / "fifo.html"), "not a regular file"},  // not waited on
        {dir / "absent.html", "no such file"},
        {"example.com/page.html", "write http:// or https://"},
        {"ftp://127.0.0.1/page.html", "only http:, https: and file:"},
        {"http://", ""},
        {"", "no address"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        try {
            html::LoadPage(c.address);
            ADD_FAILURE() << "loaded";
        } catch (const html::PageLoadError& error) {
            const std::string message = error.what();
            EXPECT_NE(message.find(c.reason), std::string::npos) << message;
            // The address must be in the message as the user gave it, so that a failure among
            // several pages can be told apart.
            EXPECT_NE(message.find(c.address), std::string::npos) << message;
            EXPECT_EQ(message.find('\n'), std::string::npos) << message;
        }
    }
}

TEST_F(LoaderTest, WebBrowserShowsTheLoadedDocument)
{
    auto browser = WebBrowser::Create();
    ComPtr<IDispatch> shown;
    // Before the first navigation there is no document. S_FALSE says so without being a failure,
    // and the pointer stays null.
    EXPECT_EQ(browser->get_Document(shown.put()), S_FALSE);
    EXPECT_FALSE(shown);
    EXPECT_FALSE(html::ShownDocument(*browser));

    browser->Navigate(server_.Url("/frames/index.html"));
    ASSERT_EQ(browser->get_Document(shown.put()), S_OK);
    auto document = QueryInterfaceAs<IHTMLDocument2>(shown);
    ASSERT_TRUE(document);
    EXPECT_EQ(Title(document.get()), L"Frames");
    // Both ways of asking must give the same document, not two copies of it.
    EXPECT_EQ(html::ShownDocument(*browser), document);

    // A failed navigation keeps the page shown.
    EXPECT_THROW(browser->Navigate(server_.Url("/gone.html")), html::PageLoadError);
    // The exception left the earlier document in place, so the user still sees a page after a
    // failed click.
    EXPECT_EQ(Title(html::ShownDocument(*browser).get()), L"Frames");
}

// ---------------------------------------------------------------------------
// Character encodings

std::string Utf16(const std::wstring& text, bool bigEndian)
{
    // Encodes without a byte-order mark, which the cases put in front themselves. For big-endian
    // the two bytes of each unit change places: U+65E5 is E5 65 before the swap and 65 E5 after
    // it.
    std::string bytes = ToUtf16LeBytes(text);
    if (bigEndian)
        for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) std::swap(bytes[i], bytes[i + 1]);
    return bytes;
}

TEST_F(LoaderTest, PageTextIsDecodedFromTheEncodingABrowserWouldPick)
{
    // The comment is 1107 bytes long, so the tag behind it begins past the first 1024.
    const std::string padding = "<!--" + std::string(1100, '-') + "-->";
    // The cases follow the order of precedence: a byte-order mark, then the header, then a meta
    // tag, then windows-1252. The byte CF tells whether a meta tag counted, being U+041F in
    // windows-1251 and U+00CF in the default. In the broken UTF-8 text, FF and the lone C3 each
    // become one replacement character, and the bracket after C3 survives.
    const struct {
        const char* name;
        std::string bytes;
        std::string contentType;
        std::wstring title;
    } cases[] = {
        {"header", "<title>caf\xC3\xA9</title>", "text/html; charset=utf-8", L"caf\u00e9"},
        {"header, quoted and upper case", "<title>caf\xC3\xA9</title>",
         "text/html; charset=\"UTF-8\"", L"caf\u00e9"},
        {"header over meta", "<meta charset=utf-8><title>caf\xE9</title>",
         "text/html; charset=iso-8859-1", L"caf\u00e9"},
        {"unknown header label falls through to meta",
         "<meta charset=windows-1251><title>\xCF\xF0\xE8\xE2\xE5\xF2</title>",
         "text/html; charset=klingon", L"\u041f\u0440\u0438\u0432\u0435\u0442"},
        {"UTF-8 byte-order mark over header", "\xEF\xBB\xBF<title>caf\xC3\xA9</title>",
         "text/html; charset=iso-8859-1", L"caf\u00e9"},
        {"UTF-16LE byte-order mark", "\xFF\xFE" + Utf16(L"<title>\u65e5\u672c</title>", false),
         "text/html", L"\u65e5\u672c"},
        {"UTF-16BE byte-order mark", "\xFE\xFF" + Utf16(L"<title>\u65e5\u672c</title>", true),
         "text/html", L"\u65e5\u672c"},
        {"meta charset", "<meta charset=\"windows-1251\"><title>\xCF\xF0\xE8\xE2\xE5\xF2</title>",
         "text/html", L"\u041f\u0440\u0438\u0432\u0435\u0442"},
        {"meta http-equiv",
         "<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=Shift_JIS\">"
         "<title>\x93\xFA\x96\x7B</title>",
         "text/html", L"\u65e5\u672c"},
        {"meta content without http-equiv is ignored",
         "<meta content=\"text/html; charset=windows-1251\"><title>\xCF</title>", "text/html",
         L"\u00cf"},
        {"meta in a comment is ignored",
         "<!-- <meta charset=windows-1251> --><title>\xCF</title>", "text/html", L"\u00cf"},
        {"meta after the first 1024 bytes is ignored",
         padding + "<meta charset=windows-1251><title>\xCF</title>", "text/html", L"\u00cf"},
        {"meta naming UTF-16 means UTF-8", "<meta charset=utf-16><title>caf\xC3\xA9</title>",
         "text/html", L"caf\u00e9"},
        {"default windows-1252", "<title>\x80 \x93x\x94 caf\xE9</title>", "text/html",
         L"\u20ac \u201cx\u201d caf\u00e9"},
        {"undecodable UTF-8 bytes", "<title>a\xFF\xC3(b</title>", "text/html; charset=utf-8",
         L"a\ufffd\ufffd(b"},
        {"undecodable Shift_JIS bytes", "<title>\x93\xFA\xFF</title>",
         "text/html; charset=shift_jis", L"\u65e5\ufffd"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case has its own address. With a shared one the cache would answer the later cases
        // with the first one's bytes.
        const std::string path = "/charset/" + std::to_string(n++) + ".html";
        // The content type goes out exactly as written in the case, since its charset part is what
        // many of them are about.
        server_.Serve(path, c.bytes, c.contentType);
        auto document = Load(server_.Url(path));
        ASSERT_TRUE(document);
        EXPECT_EQ(Title(document.get()), c.title) << Narrow(Title(document.get()));
    }
}

} // namespace
