/*
 * Checks how page HTML is rewritten so that its links fit the saved files. Frame turns a piece of
 * page-info XML into a frame element, and Rewrite sends that element and some HTML through
 * CLinksReplacer and then CSrcRelSrcToSrcReplacer, which works on the first one's result. Most
 * tests hold a table of input and expected text and compare the whole output, so a byte changed
 * outside a link fails them too. The last two tests drive the replacers directly, to set hooks or
 * to provoke an error.
 */
#include "saving/links_replacer.h"
#include "saving/src_relsrc_to_src_replacer.h"

#include "platform/base/text.h"
#include "platform/xml/xml_dom.h"

#include <boost/regex.hpp>
#include <gtest/gtest.h>

#include <string>

namespace {

// The frame element of a page-info document holding `items` (XML text).
ComPtr<IXMLDOMNode> Frame(const std::wstring& items, const std::wstring& frameAttributes = L"")
{
    auto document = CreateInstance<IXMLDOMDocument2>(CLSID_DOMDocument);
    EXPECT_TRUE(document);
    VARIANT_BOOL loaded = VARIANT_FALSE;
    document->loadXML(L"<frame src=\"http://h/dir/page.htm\" reservedPath=\"/x/page.htm\"" + frameAttributes +
                          L">" + items + L"</frame>",
                      &loaded);
    // An ASSERT macro can't be used in a function that returns a value, so a failed load is
    // recorded along with its XML and the function goes on.
    EXPECT_EQ(loaded, VARIANT_TRUE) << Narrow(items);
    ComPtr<IXMLDOMElement> root;
    document->get_documentElement(root.put());
    return ComPtr<IXMLDOMNode>(root.get());
}

// Both replacers over one frame, as the frame saver runs them.
std::wstring Rewrite(const std::wstring& items, const std::wstring& html, const std::wstring& fromPath = L"/x/page.htm",
                     const std::wstring& frameAttributes = L"")
{
    // The order matters: `links` must have processed the frame before `targets` is built on it,
    // and the final text is read from `targets`, which holds the results of both.
    auto frame = Frame(items, frameAttributes);
    CLinksReplacer links(html, fromPath);
    links.Process(frame);
    CSrcRelSrcToSrcReplacer targets(L"anchors/item[@src != '' and @relsrc != '' ]", links, L"[aA]");
    targets.Process(frame);
    // The same replacer runs a second time for forms. Expression and tag pattern have to change
    // together before Process; with the old pattern, form addresses would be looked for in <a>
    // tags.
    targets.SetXPath(L"forms/item[@src != '' and @relsrc != '' ]");
    targets.SetTagPattern(L"[fF][oO][rR][mM]");
    targets.Process(frame);
    return targets.GetText();
}

// `what` goes into the failure trace, which is how a failing row is told from the others in its
// table.
struct Row {
    const char* what;
    const wchar_t* html;
    const wchar_t* expected;
};

// The saved path lies in a folder beside /x/page.htm, so a link from the page is expected as
// ./page_files/a.gif.
constexpr const wchar_t* kImage =
    L"<images><item src=\"http://h/dir/img/a.gif\" relsrc=\"img/a.gif\" savedPath=\"/x/page_files/a.gif\"/>"
    L"</images>";

// With a single saved image, a changed src shows that the scanner saw a start tag and resolved its
// value to that image. An unchanged one shows that the text was no tag, or that the address was
// another.
TEST(LinkRewriting, ReadsStartTagsAsTheTokenizerDoes)
{
    const Row rows[] = {
        {"double, single and no quotes, blanks around the equals sign, any letter case",
         L"<img src=\"img/a.gif\"><IMG SRC='img/a.gif' alt=x><img width=1 src = img/a.gif /><img src=img/a.gif/>",
         L"<img src=\"./page_files/a.gif\"><IMG SRC=\"./page_files/a.gif\" alt=x>"
         L"<img width=1 src = \"./page_files/a.gif\" /><img src=img/a.gif/>"},
        {"every spelling of the address, and only the address",
         L"<img src=\"http://h/dir/img/a.gif\"><img src=\"../dir/img/./a.gif\"><img src=\" /dir/img/a.gif \">"
         L"<img src=\"img/a.gif.bak\"><img src=\"ximg/a.gif\"><img src=\"../../../img/a.gif\">",
         L"<img src=\"./page_files/a.gif\"><img src=\"./page_files/a.gif\"><img src=\"./page_files/a.gif\">"
         L"<img src=\"img/a.gif.bak\"><img src=\"ximg/a.gif\"><img src=\"../../../img/a.gif\">"},
        {"comments, declarations, script and style text and text hold no tags",
         L"<!DOCTYPE x><!-- <img src=\"img/a.gif\"> --><!--><img src=img/a.gif><?x <img src=img/a.gif>?>"
         L"<script>w('<img src=\"img/a.gif\">')</script><style>/*<img src=img/a.gif>*/</style>"
         L"<textarea><img src=img/a.gif></textarea><title><img src=img/a.gif></TITLE><p>img/a.gif</p>",
         L"<!DOCTYPE x><!-- <img src=\"img/a.gif\"> --><!--><img src=\"./page_files/a.gif\"><?x <img src=img/a.gif>?>"
         L"<script>w('<img src=\"img/a.gif\">')</script><style>/*<img src=img/a.gif>*/</style>"
         L"<textarea><img src=img/a.gif></textarea><title><img src=img/a.gif></TITLE><p>img/a.gif</p>"},
        {"a quoted '>' stays in its tag; end tags and stray '<' are passed over",
         L"<img alt=\"x>y\" src=img/a.gif>a < b <3 </p title='>'><img src=img/a.gif>",
         L"<img alt=\"x>y\" src=\"./page_files/a.gif\">a < b <3 </p title='>'><img src=\"./page_files/a.gif\">"},
        {"other attributes, a missing value, a repeated attribute, an unfinished tag",
         L"<img datasrc=img/a.gif title=img/a.gif><img src><img src=x.gif src=img/a.gif><img src=\"img/a.gif\"",
         L"<img datasrc=img/a.gif title=img/a.gif><img src><img src=x.gif src=img/a.gif><img src=\"img/a.gif\""},
        {"character references are decoded before the value is looked up",
         L"<img src=\"img&#x2F;a&#46;gif\"><img src=\"img/a.gif?\">",
         L"<img src=\"./page_files/a.gif\"><img src=\"img/a.gif?\">"},
        {"every resource attribute of the table",
         L"<link rel=stylesheet HREF=img/a.gif><object DATA='img/a.gif'><param name=movie value=img/a.gif>"
         L"<body background=img/a.gif><img lowsrc=img/a.gif><embed src=img/a.gif><input value=img/a.gif>",
         L"<link rel=stylesheet HREF=\"./page_files/a.gif\"><object DATA=\"./page_files/a.gif\">"
         L"<param name=movie value=\"./page_files/a.gif\"><body background=\"./page_files/a.gif\">"
         L"<img lowsrc=\"./page_files/a.gif\"><embed src=\"./page_files/a.gif\"><input value=img/a.gif>"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // EXPECT rather than ASSERT lets the remaining rows run after one has failed.
        EXPECT_EQ(Rewrite(kImage, row.html), row.expected);
    }
}

// Each group of items leads to another form of link: saved files to a relative path, anchors and
// forms to a full address, and places in the same document to a bare fragment.
TEST(LinkRewriting, WritesEachKindOfLinkForTheSavedFile)
{
    // After XML parsing the style sheet's address is a&b.css?x=1&y=2, with plain '&'. The HTML has
    // to be decoded in the same way before the two can match.
    const std::wstring items =
        std::wstring(kImage) +
        L"<css><item src=\"http://h/dir/a&amp;b.css?x=1&amp;y=2\" savedPath=\"/x/page_files/a&amp;b.css\"/></css>"
        L"<frame src=\"http://h/dir/f.htm\" relsrc=\"f.htm\" reservedPath=\"/x/page_files/f.htm\"/>"
        L"<anchors><item src=\"http://h/dir/p2.htm\" relsrc=\"p2.htm\"/>"
        L"<item src=\"http://h/dir/a&quot;b.htm\" relsrc=\"a&quot;b.htm\"/>"
        L"<item src=\"http://h/dir/page.htm#s2\" relsrc=\"#s2\"/></anchors>"
        L"<forms><item src=\"http://h/dir/go.cgi\" relsrc=\"go.cgi\"/></forms>";
    const Row rows[] = {
        {"the same document: '#fragment', or as written",
         L"<a href=\"#s2\">1</a><a href=\"page.htm#s2\">2</a><A HREF='http://h/dir/page.htm#s2'>3</A>"
         L"<a href=\"\">4</a><link rel=copyright href=\"#\"><link rel=self href=page.htm>",
         L"<a href=\"#s2\">1</a><a href=\"#s2\">2</a><A HREF=\"#s2\">3</A>"
         L"<a href=\"\">4</a><link rel=copyright href=\"#\"><link rel=self href=page.htm>"},
        {"anchors and forms written relatively get their full address, fragment kept",
         L"<a href=p2.htm>1</a><a class=x href=\"p2.htm#top\">2</a><form method=post action=go.cgi>"
         L"<a href=\"http://h/dir/p2.htm\">3</a><a href=\"elsewhere.htm\">4</a><link rel=next href=p2.htm>",
         L"<a href=\"http://h/dir/p2.htm\">1</a><a class=x href=\"http://h/dir/p2.htm#top\">2</a>"
         L"<form method=post action=\"http://h/dir/go.cgi\"><a href=\"http://h/dir/p2.htm\">3</a>"
         L"<a href=\"elsewhere.htm\">4</a><link rel=next href=p2.htm>"},
        {"a page element only gets the addresses of its own kind",
         L"<form action=p2.htm><a href=go.cgi>",
         L"<form action=p2.htm><a href=go.cgi>"},
        {"a link to a saved copy leads to it; a child frame to its file",
         L"<a href=\"img/a.gif#x\">i</a><frame src=f.htm><iframe SRC=\"f.htm\"></iframe>",
         L"<a href=\"./page_files/a.gif#x\">i</a><frame src=\"./page_files/f.htm\"><iframe SRC=\"./page_files/f.htm\"></iframe>"},
        {"an '&' query written as '&amp;' meets its item; written values are escaped",
         L"<link rel=stylesheet href=\"a&amp;b.css?x=1&amp;y=2\"><a href='a\"b.htm'>",
         L"<link rel=stylesheet href=\"./page_files/a&amp;b.css\"><a href=\"http://h/dir/a&quot;b.htm\">"},
        {"the encoding declared is the saved file's; other metas stay",
         L"<meta charset=\"iso-8859-1\"><META HTTP-EQUIV=Content-Type CONTENT=\"text/html; charset=Shift_JIS\">"
         L"<meta http-equiv=refresh content=\"5; charset=x\"><meta charset=UTF-8>",
         L"<meta charset=\"utf-8\"><META HTTP-EQUIV=Content-Type CONTENT=\"text/html; charset=utf-8\">"
         L"<meta http-equiv=refresh content=\"5; charset=x\"><meta charset=UTF-8>"},
        {"the base address goes with its repeats, its target stays",
         L"<head><base href=\"http://h/dir/\" target=_top><BASE HREF=x href=y><base href=\"\"target=_self>"
         L"<base b href=x =y>",
         L"<head><base target=_top><BASE><base target=_self><base b / =y>"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(Rewrite(items, row.html), row.expected);
    }
}

// The same saved file is written differently by context, because srcset, style attributes and
// style sheets each have their own separators and quoting.
TEST(LinkRewriting, CandidateListsPostersStylesAndStyleSheets)
{
    // Two saved images, one of them under a name with a blank and a comma;
    // b.png was not saved.
    const std::wstring items =
        std::wstring(kImage) +
        L"<resources><item src=\"http://h/dir/img/2x.png\" savedPath=\"/x/page_files/two x,2.png\"/>"
        L"<item src=\"http://h/dir/v/poster.jpg\" savedPath=\"/x/page_files/poster.jpg\"/>"
        L"<item src=\"http://h/dir/icons.svg\" savedPath=\"/x/page_files/icons.svg\"/></resources>";
    // Blanks and commas separate srcset candidates, so "two x,2.png" becomes two%20x%2C2.png there
    // but stays as it is inside a quoted CSS string. Quotes in a style attribute are written as
    // &quot; because the attribute itself is in double quotes. In a <style> element '<' becomes
    // \3c followed by a blank; without that blank the 'b' of b.png, a hex digit, would be read as
    // part of the escape.
    const Row rows[] = {
        {"every srcset candidate in place, descriptors and unsaved ones kept",
         L"<img srcset=\"img/a.gif 1x, img/2x.png 2x,b.png 3x\"><picture><source srcset='img/2x.png'></picture>",
         L"<img srcset=\"./page_files/a.gif 1x, ./page_files/two%20x%2C2.png 2x,b.png 3x\">"
         L"<picture><source srcset=\"./page_files/two%20x%2C2.png\"></picture>"},
        {"posters and SVG images",
         L"<video poster=v/poster.jpg></video><svg><image xlink:href=\"icons.svg#a\"/></svg>",
         L"<video poster=\"./page_files/poster.jpg\"></video><svg><image xlink:href=\"./page_files/icons.svg#a\"/></svg>"},
        {"a style attribute: saved files local, unsaved relative ones full, the rest as written",
         L"<p style=\"background: url(img/a.gif) , url(&quot;b.png&quot;); color: red\">"
         L"<p style='mask: url(icons.svg#m); x: url(data:,z) url(http://o/q.png)'>",
         L"<p style=\"background: url(&quot;./page_files/a.gif&quot;) , url(&quot;http://h/dir/b.png&quot;); color: red\">"
         L"<p style=\"mask: url(&quot;./page_files/icons.svg#m&quot;); x: url(data:,z) url(http://o/q.png)\">"},
        {"a <style> element's sheet, its imports included; '<' never ends it",
         L"<style>@import 'img/2x.png'; p { background: url(img/a.gif) } /* url(img/a.gif) */</style>"
         L"<style>q { background: url(\"a<b.png\") }</style><style>r{}</style>",
         L"<style>@import \"./page_files/two x,2.png\"; p { background: url(\"./page_files/a.gif\") } "
         L"/* url(img/a.gif) */</style><style>q { background: url(\"http://h/dir/a\\3c b.png\") }</style><style>r{}</style>"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(Rewrite(items, row.html), row.expected);
    }
}

// Script and image both have a query in their address and a saved path without one. Only the
// script's link gets its query back, since a script can read it from its own src.
TEST(LinkRewriting, AScriptsLocalCopyKeepsTheQueryTheScriptReads)
{
    const std::wstring items =
        L"<scripts><item src=\"http://h/dir/MathJax.js?config=TeX-AMS_HTML\" savedPath=\"/x/page_files/MathJax.js\"/>"
        L"</scripts><images><item src=\"http://h/dir/a.gif?v=2\" savedPath=\"/x/page_files/a.gif\"/></images>";
    // The lookup uses the address with its query in both cases: a.gif?v=2 finds its item and
    // yields plain a.gif, while MathJax.js keeps ?config=TeX-AMS_HTML behind the local path.
    EXPECT_EQ(Rewrite(items, L"<script src=\"MathJax.js?config=TeX-AMS_HTML\"></script><img src=\"a.gif?v=2\">"),
              L"<script src=\"./page_files/MathJax.js?config=TeX-AMS_HTML\"></script><img src=\"./page_files/a.gif\">");
}

TEST(LinkRewriting, ResolvesAgainstTheDocumentsBase)
{
    // The page at /dir/page.htm names its base /assets/; its image there is
    // the saved one, and its anchors lead where the base says.
    const std::wstring items =
        L"<images><item src=\"http://h/assets/img/a.gif\" relsrc=\"img/a.gif\" savedPath=\"/x/page_files/a.gif\"/>"
        L"</images><anchors><item src=\"http://h/assets/p.htm\" relsrc=\"p.htm\"/>"
        L"<item src=\"http://h/assets/#s\" relsrc=\"#s\"/></anchors>";
    // The frame's base attribute gives the absolute base, while the <base> tag in the HTML loses
    // its href. Were it kept, the new ./page_files/ links would resolve against /assets/.
    EXPECT_EQ(Rewrite(items, L"<base href=\"/assets/\"><img src=\"img/a.gif\"><a href=\"p.htm\"><a href=\"#s\">",
                      L"/x/page.htm", L" base=\"http://h/assets/\""),
              L"<base><img src=\"./page_files/a.gif\"><a href=\"http://h/assets/p.htm\"><a href=\"http://h/assets/#s\">");
}

// The second case shows which characters are encoded in a path: '?', '#', '%' and '"' become %3F,
// %23, %25 and %22. Unencoded, the first two would start a query or a fragment.
TEST(LinkRewriting, LinksFromAFrameFileInsideTheCompanionFolder)
{
    // The third argument moves only the place the link is written from. The address still resolves
    // against the frame's src, and as f.htm and a.gif share a folder the link is ./a.gif.
    EXPECT_EQ(Rewrite(kImage, L"<img src=\"img/a.gif\">", L"/x/page_files/f.htm"), L"<img src=\"./a.gif\">");
    // A relative target path has no common root with the page: the link is
    // the target as it stands, with what would change it encoded.
    EXPECT_EQ(Rewrite(L"<images><item src=\"http://h/dir/a.gif\" savedPath=\"files/a?#%&quot;.gif\"/></images>",
                      L"<img src=a.gif>"),
              L"<img src=\"files/a%3F%23%25%22.gif\">");
}

// Hooks set after Process still take effect, because they are in place before GetText is called.
// Kinds without a hook keep their usual handling, as the image shows.
TEST(LinkRewriting, HooksReplaceAKindsHandlingAndSeeRawText)
{
    auto frame = Frame(kImage);
    CLinksReplacer links(L"<img src=img/a.gif><a href=x><style>p{}</style><script>s</script>", L"/x/page.htm");
    links.Process(frame);
    // The hook receives the value as written, "x", not a resolved address. What it returns is
    // still put in double quotes, giving href="[x]".
    links.Pass().SetHook(LinkKind::kAnchor, [](const LinkAttribute& attribute, const CLinkTargets&) {
        return LinkEdit::Replace(L"[" + attribute.value + L"]");
    });
    // The text hook is offered the contents of script elements as well as style; returning nullopt
    // leaves that text as it is.
    links.Pass().SetTextHook([](std::wstring_view element, std::wstring_view text, const CLinkTargets& targets)
                                 -> std::optional<std::wstring> {
        if (element != L"style") return std::nullopt;
        // Resolve makes the address absolute and LocalLink gives the path to the saved copy, if
        // there is one. An unsaved address would add an empty comment here.
        return std::wstring(text) + L"/*" + targets.LocalLink(targets.Resolve(L"img/a.gif")).value_or(L"") + L"*/";
    });
    EXPECT_EQ(links.GetText(),
              L"<img src=\"./page_files/a.gif\"><a href=\"[x]\"><style>p{}/*./page_files/a.gif*/</style><script>s</script>");
}

// The pattern has two closing brackets too many. Building the replacer with it does not throw; the
// regex error comes out of Process.
TEST(LinkRewriting, RaisesTheLibrarysErrorForABadElementPattern)
{
    auto frame = Frame(L"<anchors><item src=\"http://h/x\" relsrc=\"x\"/></anchors>");
    CLinksReplacer links(L"<a href=x>", L"/x/page.htm");
    links.Process(frame);
    CSrcRelSrcToSrcReplacer targets(L"anchors/item", links, L"[aA]))");
    EXPECT_THROW(targets.Process(frame), boost::regex_error);
    // After the exception the replacer can still be read, and the text is unchanged.
    EXPECT_EQ(targets.GetText(), L"<a href=x>");
}

} // namespace
