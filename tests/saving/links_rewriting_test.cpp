#include "saving/links_replacer.h"
#include "saving/src_relsrc_to_src_replacer.h"

#include "platform/com/text.h"
#include "platform/xml/xml_dom.h"

#include <boost/regex.hpp>
#include <gtest/gtest.h>

#include <string>

namespace {

// The frame element of a page-info document holding `items` (XML text).
ComPtr<IXMLDOMNode> Frame(const std::wstring& items)
{
    auto document = CreateInstance<IXMLDOMDocument2>(CLSID_DOMDocument);
    EXPECT_TRUE(document);
    VARIANT_BOOL loaded = VARIANT_FALSE;
    document->loadXML(L"<frame src=\"http://h/dir/page.htm\" reservedPath=\"/x/page.htm\">" + items +
                          L"</frame>",
                      &loaded);
    EXPECT_EQ(loaded, VARIANT_TRUE) << Narrow(items);
    ComPtr<IXMLDOMElement> root;
    document->get_documentElement(root.put());
    return ComPtr<IXMLDOMNode>(root.get());
}

std::wstring ReplaceLinks(const std::wstring& items, const std::wstring& html)
{
    CLinksReplacer replacer(html, L"/x/page.htm");
    replacer.Process(Frame(items));
    return replacer.GetText();
}

struct Row {
    const char* what;
    const wchar_t* items;
    const wchar_t* html;
    const wchar_t* expected;
};

constexpr const wchar_t* kImage =
    L"<images><item src=\"http://h/dir/img/a.gif\" relsrc=\"img/a.gif\" "
    L"savedPath=\"/x/page_files/a.gif\"/></images>";

TEST(CLinksReplacer, PointsLinksAtLocalCopies)
{
    const Row rows[] = {
        {"double, single and no quotes, blanks around the equals sign", kImage,
         L"<img src=\"img/a.gif\"><IMG SRC='img/a.gif' alt=x><img width=1 src = img/a.gif>",
         L"<img src=\"./page_files/a.gif\" ><IMG SRC=\"./page_files/a.gif\" alt=x>"
         L"<img width=1 src = \"./page_files/a.gif\" >"},
        {"absolute and relative forms in one pass", kImage,
         L"<img src=\"http://h/dir/img/a.gif\"><img src=\"img/a.gif\"/>",
         L"<img src=\"./page_files/a.gif\" ><img src=\"./page_files/a.gif\" />"},
        {"relsrc ../img/a.gif matches the other relative spellings",
         L"<images><item src=\"http://h/img/a.gif\" relsrc=\"../img/a.gif\" savedPath=\"/x/page_files/a.gif\"/>"
         L"</images>",
         L"<img src=\"../img/a.gif\"><img src=\"./img/a.gif\"><img src=\"/img/a.gif\"><img src=\"img/a.gif\">",
         L"<img src=\"./page_files/a.gif\" ><img src=\"./page_files/a.gif\" ><img src=\"./page_files/a.gif\" >"
         L"<img src=\"./page_files/a.gif\" >"},
        {"the same image twice: the second item adds nothing",
         L"<images><item src=\"http://h/dir/img/a.gif\" savedPath=\"/x/page_files/a.gif\"/>"
         L"<item src=\"http://h/dir/img/a.gif\" savedPath=\"/x/page_files/a(2).gif\"/></images>",
         L"<img src=\"http://h/dir/img/a.gif\"><img src=\"http://h/dir/img/a.gif\">",
         L"<img src=\"./page_files/a.gif\" ><img src=\"./page_files/a.gif\" >"},
        {"a child frame with only reservedPath",
         L"<frame src=\"http://h/dir/f.htm\" relsrc=\"f.htm\" reservedPath=\"/x/page_files/f.htm\"/>",
         L"<FRAMESET><FRAME name=left src=\"f.htm\"><IFRAME SRC=f.htm></IFRAME>",
         L"<FRAMESET><FRAME name=left src=\"./page_files/f.htm\" ><IFRAME SRC=\"./page_files/f.htm\" ></IFRAME>"},
        {"every attribute that holds a resource, in any letter case",
         L"<css><item src=\"s.css\" savedPath=\"/x/page_files/s.css\"/></css>"
         L"<objects><flashes><item src=\"m.swf\" savedPath=\"/x/page_files/m.swf\"/></flashes></objects>"
         L"<images><item src=\"b.gif\" savedPath=\"/x/page_files/b.gif\"/></images>",
         L"<LINK rel=stylesheet HREF=\"s.css\"><object DATA='m.swf'><PARAM name=movie Value=m.swf>"
         L"<body BackGround=\"b.gif\"><img LOWSRC=b.gif><form action=\"b.gif\">",
         L"<LINK rel=stylesheet HREF=\"./page_files/s.css\" ><object DATA=\"./page_files/m.swf\" >"
         L"<PARAM name=movie Value=\"./page_files/m.swf\" ><body BackGround=\"./page_files/b.gif\" >"
         L"<img LOWSRC=\"./page_files/b.gif\" ><form action=\"./page_files/b.gif\" >"},
        {"dollar, parentheses, colon and backslash come out literally",
         L"<images><item src=\"http://h/a.php?x=$1&amp;y=(2):\\z\" "
         L"savedPath=\"/x/page_files/a$1 (2):\\b.gif\"/></images>",
         L"<img src='http://h/a.php?x=$1&y=(2):\\z'>",
         L"<img src=\"./page_files/a$1 (2):\\b.gif\" >"},
        {"characters that would change the link are encoded",
         L"<images><item src=\"a.gif\" savedPath=\"/x/page_files/a?#%&quot;.gif\"/></images>",
         L"<img src=a.gif>", L"<img src=\"./page_files/a%3F%23%25%22.gif\" >"},
        {"tags next to each other: a match never swallows the following tag", kImage,
         L"<img alt=\"x>y\" src=\"other.gif\"><img src=\"img/a.gif\"><img src=\"img/a.gif\"><p>img/a.gif</p>",
         L"<img alt=\"x>y\" src=\"other.gif\"><img src=\"./page_files/a.gif\" ><img src=\"./page_files/a.gif\" >"
         L"<p>img/a.gif</p>"},
        {"longer names, other attributes and text keep theirs", kImage,
         L"<img src=\"img/a.gif.bak\"><img src=\"ximg/a.gif\"><img datasrc=\"img/a.gif\">"
         L"<img srcset=\"img/a.gif\"><img src=\"img/a.gif\"", 
         L"<img src=\"img/a.gif.bak\"><img src=\"ximg/a.gif\"><img datasrc=\"img/a.gif\">"
         L"<img srcset=\"img/a.gif\"><img src=\"img/a.gif\""},
        {"items without a local copy, and empty relative forms, rewrite nothing",
         L"<images><item src=\"a.gif\"/><item src=\"b.gif\" relsrc=\"\" savedPath=\"/x/page_files/b.gif\"/>"
         L"</images>",
         L"<img src=\"a.gif\"><a href=\"\">x</a><a href=\"/\">y</a><img src=b.gif>",
         L"<img src=\"a.gif\"><a href=\"\">x</a><a href=\"/\">y</a><img src=\"./page_files/b.gif\" >"},
        {"items of other frames are not selected",
         L"<frame src=\"http://h/dir/f.htm\"><images><item src=\"c.gif\" savedPath=\"/x/page_files/c.gif\"/>"
         L"</images></frame>",
         L"<img src=c.gif>", L"<img src=c.gif>"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(ReplaceLinks(row.items, row.html), row.expected);
    }
}

TEST(CLinksReplacer, LinksFromAFrameFileInsideTheCompanionFolder)
{
    CLinksReplacer replacer(L"<img src=\"a.gif\">", L"/x/page_files/f.htm");
    replacer.Process(Frame(L"<images><item src=\"a.gif\" savedPath=\"/x/page_files/a.gif\"/></images>"));
    EXPECT_EQ(replacer.GetText(), L"<img src=\"./a.gif\" >");

    // A relative target path has no common root with the page: the link is
    // the target as it stands.
    CLinksReplacer plain(L"<img src=\"a.gif\">", L"/x/page.htm");
    plain.Process(Frame(L"<images><item src=\"a.gif\" savedPath=\"files/a.gif\"/></images>"));
    EXPECT_EQ(plain.GetText(), L"<img src=\"files/a.gif\" >");
}

std::wstring ReplaceAnchorsAndForms(const std::wstring& items, const std::wstring& html)
{
    auto frame = Frame(items);
    CSrcRelSrcToSrcReplacer replacer(L"anchors/item[@src != '' and @relsrc != '' ]", html, L"[aA]");
    replacer.Process(frame);
    replacer.SetXPath(L"forms/item[@src != '' and @relsrc != '' ]");
    replacer.SetTagPattern(L"[fF][oO][rR][mM]");
    replacer.Process(frame);
    return replacer.GetText();
}

TEST(CSrcRelSrcToSrcReplacer, MakesRelativeAnchorAndFormLinksAbsolute)
{
    const Row rows[] = {
        {"anchor and form, every quoting style and letter case",
         L"<anchors><item src=\"http://h/dir/p2.htm\" relsrc=\"p2.htm\"/></anchors>"
         L"<forms><item src=\"http://h/dir/go.cgi\" relsrc=\"go.cgi\"/></forms>",
         L"<a href=\"p2.htm\">1</a><A class=x HREF='p2.htm'>2</A><a href = p2.htm>3</a>"
         L"<FORM method=post ACTION=go.cgi><Form action=\"go.cgi\">",
         L"<a href=\"http://h/dir/p2.htm\" >1</a><A class=x HREF=\"http://h/dir/p2.htm\" >2</A>"
         L"<a href = \"http://h/dir/p2.htm\" >3</a><FORM method=post ACTION=\"http://h/dir/go.cgi\" >"
         L"<Form action=\"http://h/dir/go.cgi\" >"},
        {"only the element kind of each run",
         L"<anchors><item src=\"http://h/dir/p2.htm\" relsrc=\"p2.htm\"/></anchors>",
         L"<abbr href=p2.htm><area href=p2.htm><form action=p2.htm><link href=p2.htm>",
         L"<abbr href=p2.htm><area href=p2.htm><form action=p2.htm><link href=p2.htm>"},
        {"an anchor the page wrote absolutely is not selected",
         L"<anchors><item src=\"http://h/dir/p2.htm\" relsrc=\"\"/></anchors>",
         L"<a href=\"p2.htm\">", L"<a href=\"p2.htm\">"},
        {"two anchors with one address and different relative forms both rewrite",
         L"<anchors><item src=\"http://h/dir/p2.htm\" relsrc=\"p2.htm\"/>"
         L"<item src=\"http://h/dir/p2.htm\" relsrc=\"../dir/p2.htm\" relrootsrc=\"dir/p2.htm\"/></anchors>",
         L"<a href=\"p2.htm\"><a href=\"../dir/p2.htm\">",
         L"<a href=\"http://h/dir/p2.htm\" ><a href=\"http://h/dir/p2.htm\" >"},
        {"the form run sees addresses the anchor run used",
         L"<anchors><item src=\"http://h/dir/x.htm\" relsrc=\"x.htm\"/></anchors>"
         L"<forms><item src=\"http://h/dir/x.htm\" relsrc=\"x.htm\"/></forms>",
         L"<a href=x.htm><form action=x.htm>",
         L"<a href=\"http://h/dir/x.htm\" ><form action=\"http://h/dir/x.htm\" >"},
        {"dollar, parentheses, question mark, colon and backslash come out literally",
         L"<anchors><item src=\"http://h/a.php?x=$1&amp;y=(2):\\z\" relsrc=\"a.php?x=$1&amp;y=(2):\\z\"/>"
         L"</anchors>",
         L"<a href=\"a.php?x=$1&y=(2):\\z\">",
         L"<a href=\"http://h/a.php?x=$1&y=(2):\\z\" >"},
        {"tags next to each other",
         L"<anchors><item src=\"http://h/dir/p2.htm\" relsrc=\"p2.htm\"/></anchors>",
         L"<a href=\"other.htm\"><a href=\"p2.htm\"><img src=\"p2.htm\"><a title='a>b' href=p2.htm>",
         L"<a href=\"other.htm\"><a href=\"http://h/dir/p2.htm\" ><img src=\"p2.htm\">"
         L"<a title='a>b' href=\"http://h/dir/p2.htm\" >"},
        {"a quote in the address cannot end the attribute",
         L"<anchors><item src=\"http://h/a&quot;b.htm\" relsrc=\"a&quot;b.htm\"/></anchors>",
         L"<a href='a\"b.htm'>", L"<a href=\"http://h/a%22b.htm\" >"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(ReplaceAnchorsAndForms(row.items, row.html), row.expected);
    }
}

TEST(CSrcRelSrcToSrcReplacer, RaisesTheLibrarysErrorForABadPattern)
{
    CSrcRelSrcToSrcReplacer replacer(L"anchors/item", L"<a href=x>", L"[aA]))");
    EXPECT_THROW(replacer.Process(Frame(L"<anchors><item src=\"http://h/x\" relsrc=\"x\"/></anchors>")),
                 boost::regex_error);
    EXPECT_EQ(replacer.GetText(), L"<a href=x>");
}

} // namespace
