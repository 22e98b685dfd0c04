// Style sheets, scripts and frames of a document.
#include "document_helpers.h"

#include "platform/base/text.h"
#include "platform/html/frame_interfaces.h"
#include "platform/html/style_sheet_interfaces.h"

#include <gtest/gtest.h>

namespace {

using html_test::Page;

// Renders the sheets as [address|text] pairs in collection order. Sheets without an address, such
// as style blocks, leave the part before the bar empty. It also checks that the index one past the
// end is refused.
std::string Sheets(const ComPtr<HtmlDocument>& document)
{
    ComPtr<IHTMLStyleSheetsCollection> sheets;
    EXPECT_EQ(document->get_styleSheets(sheets.put()), S_OK);
    std::int32_t length = 0;
    sheets->get_length(&length);
    std::string text;
    for (std::int32_t i = 0; i < length; ++i) {
        // This collection hands items out in a VARIANT, not through an interface pointer as the
        // element collections do, so the object is taken from it before the query.
        VARIANT index(i), item;
        EXPECT_EQ(sheets->item(&index, &item), S_OK);
        auto sheet = QueryInterfaceAs<IHTMLStyleSheet>(item.Object());
        if (!sheet) return "<not a sheet>";
        std::wstring href, css;
        EXPECT_EQ(sheet->get_href(&href), S_OK);
        EXPECT_EQ(sheet->get_cssText(&css), S_OK);
        text += "[" + Narrow(href) + "|" + Narrow(css) + "]";
    }
    VARIANT past(length), item;
    EXPECT_EQ(sheets->item(&past, &item), E_INVALIDARG);
    return text;
}

TEST(StyleSheets, BlocksAndLinkedSheetsInDocumentOrder)
{
    // The rel=next link is not listed, and the link without an address and the empty style block
    // leave a single empty entry between them. The style block inside svg counts like one outside
    // it.
    auto document = Page(L"<style>p { color: red }</style>"
                         L"<link rel=stylesheet href='css/a.css'><link rel=next href=n.html>"
                         L"<link rel=stylesheet href='broken.css'><link rel=stylesheet>"
                         L"<body><style></style><svg><style>rect{}</style></svg>");
    EXPECT_EQ(Sheets(document),
              "[|p { color: red }][http://example.com/dir/css/a.css|][http://example.com/dir/broken.css|]"
              "[|][|rect{}]");
    // Handles number the loads, not the sheets: the leading style block has none, so handle 0 is
    // the sheet at index 1 and handle 1 the one at index 2.
    document->SetStyleSheetText(0, {L"a { b: c }", "UTF-8", "http://example.com/dir/css/a.css"});
    document->SetFailed(1);
    // A failed sheet keeps its place and address, with empty text, so the indices after it do not
    // shift.
    EXPECT_EQ(Sheets(document),
              "[|p { color: red }][http://example.com/dir/css/a.css|a { b: c }]"
              "[http://example.com/dir/broken.css|][|][|rect{}]");
}

// The address, encoding and text of each sheet `sheets` holds, "|" between.
std::string Imports(IHTMLStyleSheetsCollection* sheets)
{
    std::int32_t length = 0;
    sheets->get_length(&length);
    std::string text;
    for (std::int32_t i = 0; i < length; ++i) {
        VARIANT index(i), item;
        sheets->item(&index, &item);
        auto sheet = QueryInterfaceAs<IHTMLStyleSheet>(item.Object());
        std::wstring href, charset, css;
        sheet->get_href(&href);
        sheet->get_charset(&charset);
        sheet->get_cssText(&css);
        // Encoding and text are empty until the import is loaded, so such an entry ends in two
        // spaces, which the expected strings below contain.
        text += (text.empty() ? "" : "|") + Narrow(href) + " " + Narrow(charset) + " " + Narrow(css);
    }
    return text;
}

// i is the position in the document's collection, which counts style blocks too, and not a load
// handle. Callers use the result unchecked, so i must be a valid index.
ComPtr<IHTMLStyleSheet> SheetAt(const ComPtr<HtmlDocument>& document, std::int32_t i)
{
    ComPtr<IHTMLStyleSheetsCollection> sheets;
    document->get_styleSheets(sheets.put());
    VARIANT index(i), item;
    sheets->item(&index, &item);
    return QueryInterfaceAs<IHTMLStyleSheet>(item.Object());
}

// Lists the direct imports of one sheet; what those import in turn is not followed.
std::string ImportsOf(const ComPtr<HtmlDocument>& document, std::int32_t i)
{
    ComPtr<IHTMLStyleSheetsCollection> imports;
    EXPECT_EQ(SheetAt(document, i)->get_imports(imports.put()), S_OK);
    return Imports(imports.get());
}

// Writes one line for each load: its kind, its address and, in brackets, the encoding of the sheet
// that refers to it. The brackets are left out when that is empty, as it is for what the page
// itself names. Kinds these tests do not expect show as a question mark.
std::string Render(const std::vector<Subresource>& loads)
{
    std::string text;
    for (const Subresource& load : loads) {
        text += load.kind == SubresourceKind::StyleSheet ? "sheet " : load.kind == SubresourceKind::Other ? "file " : "? ";
        text += load.url + (load.referrerEncoding.empty() ? "" : " (" + load.referrerEncoding + ")") + "\n";
    }
    return text;
}

TEST(StyleSheets, ImportsAndFilesOfASheetAreLoadedOnceEachWithoutLoops)
{
    // The block is sheet 2 in the collection but has no load of its own; its imports and its image
    // do, and they follow the two links.
    auto document = Page(L"<link rel=stylesheet href=a.css><link rel=stylesheet href=b.css>"
                         L"<style>@import 'c.css'; @import 'a.css'; p { background: url(s.png) }</style>");
    // Sheets import what the page links too: each is a sheet of its own.
    EXPECT_EQ(Render(document->Subresources()),
              "sheet http://example.com/dir/a.css\nsheet http://example.com/dir/b.css\n"
              "sheet http://example.com/dir/c.css\nsheet http://example.com/dir/a.css\n"
              "file http://example.com/dir/s.png\n");

    // a.css came from css/a.css: its references resolve there. It imports
    // d.css twice, itself (under the address it was redirected to) and a
    // sheet the page links too, and names one image twice.
    const std::wstring text = L"@import 'd.css'; @import url(d.css); @import 'a.css';"
                              L"@import '/dir/b.css'; p { background: url(x.png) }"
                              L"q { background: url(x.png), url(img/y.png) }";
    // The result holds just the loads this text adds. The second d.css and the second x.png are
    // dropped, and a.css resolves to css/a.css, the address this sheet came from, so it would
    // import itself. The page already has five loads, which puts d.css at index 5, used below.
    EXPECT_EQ(Render(document->SetStyleSheetText(0, {text, "windows-1252", "http://example.com/dir/css/a.css"})),
              "sheet http://example.com/dir/css/d.css (windows-1252)\n"
              "sheet http://example.com/dir/b.css (windows-1252)\n"
              "file http://example.com/dir/css/x.png (windows-1252)\n"
              "file http://example.com/dir/css/img/y.png (windows-1252)\n");
    // Setting the same text again finds its references already known and asks for nothing new.
    EXPECT_EQ(Render(document->SetStyleSheetText(0, {text, "windows-1252", "http://example.com/dir/css/a.css"})), "");

    EXPECT_EQ(ImportsOf(document, 0), "http://example.com/dir/css/d.css  |http://example.com/dir/b.css  ");
    // b.css has no text yet, so it has no imports either.
    EXPECT_EQ(ImportsOf(document, 1), "");
    // The a.css imported here stays empty although the linked a.css has its text: the two are
    // loaded separately.
    EXPECT_EQ(ImportsOf(document, 2), "http://example.com/dir/c.css  |http://example.com/dir/a.css  ");
    std::wstring charset, url;
    auto linked = SheetAt(document, 0);
    linked->get_charset(&charset);
    // The response address is the one passed in with the text, here css/a.css, not the a.css that
    // the link names.
    linked->get_responseUrl(&url);
    EXPECT_EQ(charset, L"windows-1252");
    EXPECT_EQ(url, L"http://example.com/dir/css/a.css");
    auto block = SheetAt(document, 2);
    block->get_charset(&charset);
    block->get_responseUrl(&url);
    // Joined, so that one check shows both to be empty: a style block has neither an encoding nor
    // a response address.
    EXPECT_EQ(charset + url, L"");

    // The imported sheet's own text, once loaded; importing the sheet that
    // imports it adds nothing. A failed one has no text.
    const std::size_t d = document->Subresources()[5].handle;
    // From css/d.css the two imports resolve to a.css, the address the page linked, and css/a.css,
    // the address it was served from. Both name the sheet that imports d.css, so a loop is
    // recognised by either address.
    EXPECT_EQ(Render(document->SetStyleSheetText(d, {L"@import '../a.css'; @import 'a.css';", "UTF-8",
                                                     "http://example.com/dir/css/d.css"})),
              "");
    EXPECT_EQ(ImportsOf(document, 0), "http://example.com/dir/css/d.css UTF-8 @import '../a.css'; @import 'a.css';"
                                      "|http://example.com/dir/b.css  ");
    // Failing a sheet that was already loaded clears its encoding and text but keeps it in the
    // list.
    document->SetFailed(d);
    EXPECT_EQ(ImportsOf(document, 0), "http://example.com/dir/css/d.css  |http://example.com/dir/b.css  ");
}

TEST(StyleSheets, ImportChainsEndAtTheDepthBound)
{
    auto document = Page(L"<link rel=stylesheet href=s0.css>");
    std::vector<Subresource> loads = document->Subresources();
    int sheets = 0;
    // Answers each requested sheet with an import of one more: s1.css, s2.css and so on. The names
    // are new each time, so dropping repeated addresses cannot stop the chain; the loop ends when
    // SetStyleSheetText returns no further loads.
    while (!loads.empty()) {
        // Copied before pop_back, which destroys the element.
        const Subresource load = loads.back();
        loads.pop_back();
        ASSERT_EQ(load.kind, SubresourceKind::StyleSheet);
        ++sheets;
        const std::wstring next = L"@import 's" + std::to_wstring(sheets) + L".css';";
        for (const Subresource& added : document->SetStyleSheetText(load.handle, {next, "UTF-8", load.url}))
            loads.push_back(added);
    }
    // The linked sheet itself does not count towards the bound, hence the 1.
    EXPECT_EQ(sheets, 1 + kMaxImportDepth);
}

TEST(Scripts, InlineAndExternal)
{
    // The third script has an empty src. It is reported as empty instead of being resolved to the
    // page's address, and the text is still available.
    auto document = Page(L"<script>var a = '<b>';</script><script src='/js/x.js'></script>"
                         L"<script src=''>inline too</script>");
    ComPtr<IHTMLElementCollection> scripts;
    ASSERT_EQ(document->get_scripts(scripts.put()), S_OK);
    ASSERT_EQ(html_test::Length(scripts.get()), 3);
    // Pairs of address and text. The address comes back resolved, /js/x.js against the page's
    // host, unlike the src of a frame in the tests below.
    const char* expected[][2] = {{"", "var a = '<b>';"}, {"http://example.com/js/x.js", ""}, {"", "inline too"}};
    for (std::int32_t i = 0; i < 3; ++i) {
        ComPtr<IDispatch> item;
        ASSERT_EQ(scripts->item(VARIANT(i), VARIANT(0), item.put()), S_OK);
        auto script = QueryInterfaceAs<IHTMLScriptElement>(item);
        ASSERT_TRUE(script);
        std::wstring src, text;
        script->get_src(&src);
        script->get_text(&text);
        EXPECT_EQ(Narrow(src), expected[i][0]);
        EXPECT_EQ(Narrow(text), expected[i][1]);
    }
}

struct FrameReport {
    // E_ACCESSDENIED where the window refuses its document; E_FAIL stays if no window was
    // obtained.
    HRESULT documentResult;
    std::string documentUrl;   // of the frame's document, when reachable
    std::string src;           // the frame element's src
    // True for an iframe, false for a frame of a frameset.
    bool inline_;
};

// Goes from the frames collection to the window and from there along two paths: to its document,
// which may be refused, and through IHTMLWindow4 to the frame element. The second does not depend
// on the first, so src is reported even when the document is not.
FrameReport Frame(const ComPtr<HtmlDocument>& document, std::int32_t index)
{
    ComPtr<IHTMLFramesCollection2> frames;
    EXPECT_EQ(document->get_frames(frames.put()), S_OK);
    VARIANT at(index), item;
    EXPECT_EQ(frames->item(&at, &item), S_OK);
    auto window = QueryInterfaceAs<IHTMLWindow2>(item.Object());
    FrameReport r {E_FAIL, "", "", false};
    if (!window) { ADD_FAILURE() << "not a window"; return r; }
    ComPtr<IHTMLDocument2> child;
    r.documentResult = window->get_document(child.put());
    if (child) {
        std::wstring url;
        child->get_URL(&url);
        r.documentUrl = Narrow(url);
    }
    auto window4 = QueryInterfaceAs<IHTMLWindow4>(window);
    ComPtr<IHTMLFrameBase> element;
    EXPECT_EQ(window4->get_frameElement(element.put()), S_OK);
    std::wstring src;
    element->get_src(&src);
    r.src = Narrow(src);
    r.inline_ = static_cast<bool>(QueryInterfaceAs<IHTMLIFrameElement>(element));
    return r;
}

TEST(Frames, WindowsDocumentsAndElements)
{
    auto top = Page(L"<frameset cols='50%,*'><frame src='left.html'><frame src='sub/right.html'>"
                    L"<frame src='http://elsewhere.example/ad.html'><frame></frameset>");
    // This document is a frame of top and has a frame of its own, giving two levels. No loader
    // runs here, so the documents and their addresses are supplied by hand.
    auto right = Page(L"<p>right</p><iframe src='../inner.html'></iframe>",
                      "http://example.com/dir/sub/right.html");
    auto inner = Page(L"<p>inner</p>", "http://example.com/dir/inner.html");
    right->SetFrameDocument(0, inner, true);
    // Four frames but three loads: the last frame has no src. Handles 0 to 2 therefore match the
    // first three frame indices.
    ASSERT_EQ(top->Subresources().size(), 3u);
    top->SetFrameDocument(0, Page(L"left", "http://example.com/dir/left.html"), true);
    top->SetFrameDocument(1, right, true);
    // The last argument tells whether the window may hand out the document; false, for the other
    // host, leads to E_ACCESSDENIED below.
    top->SetFrameDocument(2, Page(L"ad", "http://elsewhere.example/ad.html"), false);

    ComPtr<IHTMLFramesCollection2> frames;
    ASSERT_EQ(top->get_frames(frames.put()), S_OK);
    std::int32_t length = 0;
    frames->get_length(&length);
    ASSERT_EQ(length, 4);

    struct Row { HRESULT hr; const char* url; const char* src; };
    const Row rows[] = {
        {S_OK, "http://example.com/dir/left.html", "left.html"},
        {S_OK, "http://example.com/dir/sub/right.html", "sub/right.html"},
        {E_ACCESSDENIED, "", "http://elsewhere.example/ad.html"},   // another origin
        {E_ACCESSDENIED, "", ""},                                    // no document at all
    };
    for (std::int32_t i = 0; i < length; ++i) {
        SCOPED_TRACE(i);
        FrameReport r = Frame(top, i);
        EXPECT_EQ(r.documentResult, rows[i].hr);
        EXPECT_EQ(r.documentUrl, rows[i].url);
        EXPECT_EQ(r.src, rows[i].src);
        EXPECT_FALSE(r.inline_);
    }

    // The src is given as written, ../inner.html, while the document reports its full address.
    FrameReport nested = Frame(right, 0);
    EXPECT_EQ(nested.documentResult, S_OK);
    EXPECT_EQ(nested.documentUrl, "http://example.com/dir/inner.html");
    EXPECT_EQ(nested.src, "../inner.html");
    EXPECT_TRUE(nested.inline_);

    // A load that failed afterwards leaves the frame without a document.
    top->SetFailed(0);
    // The collection keeps the frame; its window now answers like that of the frame without a src.
    EXPECT_EQ(Frame(top, 0).documentResult, E_ACCESSDENIED);
    VARIANT past(4), item;
    EXPECT_EQ(frames->item(&past, &item), E_INVALIDARG);
}

// Frame windows keep their documents alive after the caller released
// everything else.
TEST(Frames, ObjectsOutliveTheirDocumentReference)
{
    // Declared outside the block so that it outlives it. At the block's end the document, the
    // collection and the item are released, and this window is the sole reference the test still
    // holds.
    ComPtr<IHTMLWindow2> window;
    {
        auto top = Page(L"<iframe src=a.html></iframe>");
        top->SetFrameDocument(0, Page(L"<title>A</title>", "http://example.com/dir/a.html"), true);
        ComPtr<IHTMLFramesCollection2> frames;
        top->get_frames(frames.put());
        VARIANT at(0), item;
        frames->item(&at, &item);
        window = QueryInterfaceAs<IHTMLWindow2>(item.Object());
    }
    ASSERT_TRUE(window);
    ComPtr<IHTMLDocument2> child;
    ASSERT_EQ(window->get_document(child.put()), S_OK);
    std::wstring title;
    child->get_title(&title);
    EXPECT_EQ(title, L"A");
}

} // namespace
