/*
 * Parses small pages with HtmlDocument::Parse and checks what the document object then reports,
 * such as the files it needs, its base address, its document type and its title. The subresource
 * tests turn the list into text, one line per load, so that kind, address, order and repeats are
 * compared at once. Positions in that list serve as the handles through which results are set
 * later, and a handle of the wrong kind or out of range is refused.
 */
#include "platform/html/html_document.h"

#include "platform/com/com_error.h"
#include "platform/html/dom_node_interfaces.h"
#include "platform/html/element_interfaces.h"

#include <gtest/gtest.h>

namespace {

std::string Render(const std::vector<Subresource>& list)
{
    // Indexed by the numeric value of SubresourceKind, so the names have to stay in the
    // enumeration's order. A kind added there needs an entry here, or the index runs past the end.
    static const char* const kinds[] = {"image", "sheet", "script", "frame", "iframe", "file"};
    std::string text;
    for (const Subresource& s : list)
        text += std::string(kinds[static_cast<int>(s.kind)]) + " " + s.url + "\n";
    return text;
}

TEST(HtmlDocument, ListsSubresourcesInDocumentOrder)
{
    // The inline script, the empty src and the image without a src cause no load, while i/1.png is
    // listed twice because repeats are kept. rel is matched as a list of words regardless of case,
    // blanks around an address are trimmed, and the space in x y.jpg becomes %20.
    auto document = HtmlDocument::Parse(
        L"<html><head><link rel='Alternate StyleSheet' href='a.css'>"
        L"<link rel=icon href=favicon.ico><script src=s.js></script><script>var x;</script>"
        L"</head><body><img src='i/1.png'><img src=''><img><img src='i/1.png'>"
        L"<iframe src='f.html'></iframe><img src=' /abs.gif '>"
        L"<img src='http://other.example/x y.jpg'></body></html>",
        "http://example.com/dir/page.html");
    EXPECT_EQ(Render(document->Subresources()),
              "sheet http://example.com/dir/a.css\n"
              "file http://example.com/dir/favicon.ico\n"
              "script http://example.com/dir/s.js\n"
              "image http://example.com/dir/i/1.png\n"
              "image http://example.com/dir/i/1.png\n"
              "iframe http://example.com/dir/f.html\n"
              "image http://example.com/abs.gif\n"
              "image http://other.example/x%20y.jpg\n");
}

TEST(HtmlDocument, ADeclarativeShadowRootsContentIsPartOfThePage)
{
    // What a shadow root shows loads with the page; a plain template's
    // content does not.
    auto document = HtmlDocument::Parse(
        L"<x-card><template shadowrootmode=open><img src=shown.png></template></x-card>"
        L"<template><img src=inert.png></template>",
        "http://example.com/page.html");
    EXPECT_EQ(Render(document->Subresources()), "image http://example.com/shown.png\n");
}

TEST(HtmlDocument, LeavesThePagesScriptsOutWhenAsked)
{
    const wchar_t* page = L"<body onload='go()'><script src=s.js></script><p onclick=x() title=t>p</p>"
                          L"<svg><script>void 0</script></svg><noscript>n</noscript>";
    auto kept = HtmlDocument::Parse(page, "http://example.com/page.html");
    // The last argument decides; left out, as in the line above, the scripts stay.
    auto without = HtmlDocument::Parse(page, "http://example.com/page.html", false);
    EXPECT_EQ(Render(kept->Subresources()), "script http://example.com/s.js\n");
    EXPECT_EQ(Render(without->Subresources()), "");
    std::wstring html;
    ComPtr<IHTMLElement> root;
    without->get_documentElement(root.put());
    root->get_innerHTML(&html);
    // Both script elements are gone, the one inside svg too, and so are the onload and onclick
    // attributes, while title and noscript stay. The head is there because the parser supplies it.
    EXPECT_EQ(html, L"<head></head><body><p title=\"t\">p</p><svg></svg><noscript>n</noscript></body>");
}

TEST(HtmlDocument, HonoursTheFirstBaseHref)
{
    // The first base has just a target, so the second one counts and the third is ignored. From
    // there ../right.html leaves assets/ and lands in the root of the host.
    auto document = HtmlDocument::Parse(
        L"<base target=_top><base href='http://cdn.example/assets/'><base href='http://no/'>"
        L"<frameset><frame src=left.html><frame src='../right.html'></frameset>",
        "http://example.com/page.html");
    EXPECT_EQ(document->BaseUrl(), "http://cdn.example/assets/");
    EXPECT_EQ(Render(document->Subresources()),
              "frame http://cdn.example/assets/left.html\n"
              "frame http://cdn.example/right.html\n");
}

TEST(HtmlDocument, KeepsItsDocumentType)
{
    struct Row {
        const wchar_t* page;
        const wchar_t* expected; // "name|public|system", nullptr for none
    };
    // Parts the declaration leaves out come back empty, and the name is lower-cased, as the second
    // row shows.
    const Row rows[] = {
        {L"<!DOCTYPE html><p>x", L"html||"},
        {L"<!doctype HTML PUBLIC \"-//W3C//DTD HTML 4.01//EN\" 'http://www.w3.org/TR/html4/strict.dtd'>",
         L"html|-//W3C//DTD HTML 4.01//EN|http://www.w3.org/TR/html4/strict.dtd"},
        {L"<!DOCTYPE html SYSTEM \"about:legacy-compat\">", L"html||about:legacy-compat"},
        // A declaration after content is ignored by the parser, as by browsers.
        {L"<p>x</p><!DOCTYPE html>", nullptr},
        {L"<html><p>x", nullptr},
    };
    for (const Row& row : rows) {
        // The wide page text is converted into something the trace can print, so a failure names
        // its row.
        SCOPED_TRACE(testing::PrintToString(std::wstring(row.page)));
        auto document = HtmlDocument::Parse(row.page, "http://example.com/");
        ComPtr<IHTMLDOMNode> node;
        const HRESULT result = document->get_doctype(node.put());
        if (!row.expected) {
            // S_FALSE is a success code, so a missing declaration is told by the exact value and
            // by the node staying null.
            EXPECT_EQ(result, S_FALSE);
            EXPECT_FALSE(node);
            continue;
        }
        ASSERT_EQ(result, S_OK);
        auto doctype = QueryInterfaceAs<IDOMDocumentType>(node);
        ASSERT_TRUE(doctype);
        std::wstring name, publicId, systemId, nodeName;
        doctype->get_name(&name);
        doctype->get_publicId(&publicId);
        doctype->get_systemId(&systemId);
        node->get_nodeName(&nodeName);
        EXPECT_EQ(name + L"|" + publicId + L"|" + systemId, row.expected);
        // As a node, the declaration goes by its own name, not by a fixed one such as #text.
        EXPECT_EQ(nodeName, name);
    }
}

TEST(HtmlDocument, RefusesForeignHandles)
{
    auto document = HtmlDocument::Parse(L"<img src=a.png><link rel=stylesheet href=a.css>",
                                        "http://example.com/");
    // Handle 0 is the image and handle 1 the sheet. The first three calls below pair a handle with
    // a setter for another kind or go past the end.
    ASSERT_EQ(document->Subresources().size(), 2u);
    EXPECT_THROW(document->SetStyleSheetText(0, {L"x", "UTF-8", "http://example.com/a.png"}), CAtlException);  // an image
    EXPECT_THROW(document->SetImageLoaded(7, 1, "", ""), CAtlException);
    EXPECT_THROW(document->SetFrameDocument(1, nullptr, true), CAtlException);
    // Failure is not tied to one kind of load, so the sheet's handle is accepted here.
    EXPECT_NO_THROW(document->SetFailed(1));
}

TEST(HtmlDocument, TitleIsCollapsed)
{
    // Blanks at both ends go and inner runs shrink to one space; the second title is ignored.
    auto document = HtmlDocument::Parse(L"<title>\n  My   page\t</title><title>second</title>",
                                        "http://example.com/");
    std::wstring title;
    ASSERT_EQ(document->get_title(&title), S_OK);
    EXPECT_EQ(title, L"My page");
    std::wstring url;
    document->get_URL(&url);
    EXPECT_EQ(url, L"http://example.com/");
}

} // namespace
