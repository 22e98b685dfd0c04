// Style sheets, scripts and frames of a document.
#include "document_helpers.h"

#include "platform/com/text.h"
#include "platform/html/frame_interfaces.h"
#include "platform/html/style_sheet_interfaces.h"

#include <gtest/gtest.h>

namespace {

using html_test::Page;

std::string Sheets(const ComPtr<HtmlDocument>& document)
{
    ComPtr<IHTMLStyleSheetsCollection> sheets;
    EXPECT_EQ(document->get_styleSheets(sheets.put()), S_OK);
    std::int32_t length = 0;
    sheets->get_length(&length);
    std::string text;
    for (std::int32_t i = 0; i < length; ++i) {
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
    auto document = Page(L"<style>p { color: red }</style>"
                         L"<link rel=stylesheet href='css/a.css'><link rel=next href=n.html>"
                         L"<link rel=stylesheet href='broken.css'><link rel=stylesheet>"
                         L"<body><style></style><svg><style>rect{}</style></svg>");
    EXPECT_EQ(Sheets(document),
              "[|p { color: red }][http://example.com/dir/css/a.css|][http://example.com/dir/broken.css|]"
              "[|][|rect{}]");
    document->SetStyleSheetText(0, L"a { b: c }");
    document->SetFailed(1);
    EXPECT_EQ(Sheets(document),
              "[|p { color: red }][http://example.com/dir/css/a.css|a { b: c }]"
              "[http://example.com/dir/broken.css|][|][|rect{}]");
}

TEST(Scripts, InlineAndExternal)
{
    auto document = Page(L"<script>var a = '<b>';</script><script src='/js/x.js'></script>"
                         L"<script src=''>inline too</script>");
    ComPtr<IHTMLElementCollection> scripts;
    ASSERT_EQ(document->get_scripts(scripts.put()), S_OK);
    ASSERT_EQ(html_test::Length(scripts.get()), 3);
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
    HRESULT documentResult;
    std::string documentUrl;   // of the frame's document, when reachable
    std::string src;           // the frame element's src
    bool inline_;
};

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
    auto right = Page(L"<p>right</p><iframe src='../inner.html'></iframe>",
                      "http://example.com/dir/sub/right.html");
    auto inner = Page(L"<p>inner</p>", "http://example.com/dir/inner.html");
    right->SetFrameDocument(0, inner, true);
    ASSERT_EQ(top->Subresources().size(), 3u);
    top->SetFrameDocument(0, Page(L"left", "http://example.com/dir/left.html"), true);
    top->SetFrameDocument(1, right, true);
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

    FrameReport nested = Frame(right, 0);
    EXPECT_EQ(nested.documentResult, S_OK);
    EXPECT_EQ(nested.documentUrl, "http://example.com/dir/inner.html");
    EXPECT_EQ(nested.src, "../inner.html");
    EXPECT_TRUE(nested.inline_);

    // A load that failed afterwards leaves the frame without a document.
    top->SetFailed(0);
    EXPECT_EQ(Frame(top, 0).documentResult, E_ACCESSDENIED);
    VARIANT past(4), item;
    EXPECT_EQ(frames->item(&past, &item), E_INVALIDARG);
}

// Frame windows keep their documents alive after the caller released
// everything else.
TEST(Frames, ObjectsOutliveTheirDocumentReference)
{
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
