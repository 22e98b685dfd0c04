// The XPath contract of the XML layer: every expression the saving stages
// use selects exactly the right nodes of a page-info document with nested
// frames.
#include "platform/xml/xml_dom.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_server.h"

#include "platform/base/text.h"

#include <gtest/gtest.h>

namespace {

ComPtr<IXMLDOMDocument2> LoadFixture()
{
    auto document = CreateInstance<IXMLDOMDocument2>(CLSID_DOMDocument);
    const std::string text = testing_support::ReadFileBytes(
        testing_support::SourceDir() + "/tests/platform/xml/data/page-info.xml");
    VARIANT_BOOL ok = VARIANT_FALSE;
    document->loadXML(Widen(text), &ok);
    EXPECT_EQ(ok, VARIANT_TRUE);
    return document;
}

// The "id" attributes of the selected nodes, space-separated, in order.
std::string SelectedIds(IXMLDOMNode* context, const std::wstring& xpath)
{
    ComPtr<IXMLDOMNodeList> list;
    if (FAILED(context->selectNodes(xpath, list.put())) || !list) return "<error>";
    std::string ids;
    ComPtr<IXMLDOMNode> node;
    while (list->nextNode(node.put()) == S_OK) {
        auto element = QueryInterfaceAs<IXMLDOMElement>(node);
        VARIANT id;
        if (element) element->getAttribute(L"id", &id);
        if (!ids.empty()) ids += ' ';
        ids += id.IsString() ? Narrow(id.bstrVal) : "?";
    }
    return ids;
}

ComPtr<IXMLDOMNode> ById(IXMLDOMDocument2* document, const std::string& id)
{
    ComPtr<IXMLDOMNode> node;
    document->selectSingleNode(L"//*[@id='" + Widen(id) + L"']", node.put());
    return node;
}

TEST(XPathContract, EveryStageExpressionSelectsTheRightNodes)
{
    auto document = LoadFixture();
    struct Row {
        const char* context;   // id of the context node
        const wchar_t* xpath;
        const char* expected;  // ids in document order
    };
    const Row rows[] = {
        // Plain saver: style sheets, imported sheets, scripts and preloads
        // with an address, in every frame.
        {"root",
         L"(//css/item|//cssimports/item|//scripts/item|//resources/item[@initiator = 'preload'])[@src != '']",
         "css1 imp1 js1 res2 css3 imp2 js2"},
        // Type-detecting saver: images, movies and the other files.
        {"root", L"(//images/item|//objects/*/item|//resources/item[not(@initiator = 'preload')])[@src != '']",
         "img1 fl1 mp1 res1 img4 qt1"},
        // An absolute expression searches the whole document from any context.
        {"fr3", L"(//css/item|//scripts/item)[@src != '']", "css1 js1 css3 js2"},
        // Saved sheet rewriter: the sheets that were saved.
        {"root", L"(//css/item|//cssimports/item)[@savedPath != '']", "css1 imp1"},
        // Frame reserver: every frame below the root with an address.
        {"root", L"//*/frame[@src != \"\"]", "fr1 fr2 fr3 fr5"},
        // Links rewriter, over the root frame: its own items with an address
        // (src or relsrc) and a local copy, and its direct child frames.
        {"root",
         L"(css/item|cssimports/item|images/item|resources/item|scripts/item|objects/*/item|frame)"
         L"[(@src != '' or @relsrc != '') and (@savedPath != '' or @reservedPath != '')]",
         "img1 img3 css1 imp1 fl1 res1 fr1 fr2"},
        // ... and over a nested frame: only that frame's items and children.
        {"fr2",
         L"(css/item|cssimports/item|images/item|resources/item|scripts/item|objects/*/item|frame)"
         L"[(@src != '' or @relsrc != '') and (@savedPath != '' or @reservedPath != '')]",
         "fr3"},
        // Anchor and form rewriters: relative links only.
        {"root", L"anchors/item[@src != '' and @relsrc != '' ]", "a1"},
        {"root", L"forms/item[@src != '' and @relsrc != '' ]", "f1"},
        {"fr1", L"anchors/item[@src != '' and @relsrc != '' ]", ""},
        // Frame content saver: address, reserved file and HTML text.
        {"root",
         L"//frame[@src != \"\" and @reservedPath != \"\" and string(dochtml/item) != \"\"]",
         "root fr1 fr3"},
        {"fr2", L"./dochtml/item", "html-right"},
        // A relative expression from the root sees the root's own groups only.
        {"root", L"images/item", "img1 img2 img3"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(Narrow(row.xpath));
        auto context = ById(document.get(), row.context);
        ASSERT_TRUE(context);
        EXPECT_EQ(SelectedIds(context.get(), row.xpath), row.expected);
    }
}

TEST(XPathContract, RejectedAndEmptySelections)
{
    auto document = LoadFixture();
    ComPtr<IXMLDOMNodeList> list;
    EXPECT_TRUE(FAILED(document->selectNodes(L"(//css/item", list.put())));
    EXPECT_FALSE(list);
    EXPECT_TRUE(FAILED(document->selectNodes(L"count(//item)", list.put())));  // not a node set
    EXPECT_EQ(SelectedIds(document.get(), L"//nothing"), "");
    ComPtr<IXMLDOMNode> node;
    EXPECT_EQ(document->selectSingleNode(L"//nothing", node.put()), S_FALSE);
    EXPECT_FALSE(node);
}

ComPtr<IXMLDOMDocument2> LoadText(const std::wstring& text)
{
    auto document = CreateInstance<IXMLDOMDocument2>(CLSID_DOMDocument);
    VARIANT_BOOL ok = VARIANT_FALSE;
    document->loadXML(text, &ok);
    EXPECT_EQ(ok, VARIANT_TRUE);
    return document;
}

TEST(XPathContract, EachQueryAnswersForItsOwnDocumentAndNode)
{
    // A thread's queries share what they are evaluated with: none may see
    // another's document, node, position or failure.
    auto fixture = LoadFixture();
    auto small = LoadText(L"<r><a id='x1'/><a id='x2'/><b id='x3'/></r>");
    ComPtr<IXMLDOMNodeList> list;
    EXPECT_EQ(SelectedIds(small.get(), L"//a"), "x1 x2");
    EXPECT_TRUE(FAILED(fixture->selectNodes(L"(//css/item", list.put())));
    EXPECT_EQ(SelectedIds(small.get(), L"//a[last()]"), "x2");
    EXPECT_EQ(SelectedIds(ById(small.get(), "x1").get(), L"following-sibling::*"), "x2 x3");
    EXPECT_EQ(SelectedIds(small.get(), L"a"), "");
    EXPECT_EQ(SelectedIds(small.get(), L"r/*[position() = 2]"), "x2");
    EXPECT_EQ(SelectedIds(fixture.get(), L"//a"), "");
    small.reset();
    auto next = LoadText(L"<r><a id='y1'/></r>");
    EXPECT_EQ(SelectedIds(next.get(), L"//a"), "y1");
}

} // namespace
