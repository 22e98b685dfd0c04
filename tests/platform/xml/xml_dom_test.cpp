/*
 * Exercises the DOM document and its nodes: building and parsing, refusing bad names and values,
 * lifetimes, cloning, moving between documents, and transforming with stylesheets. Small helpers
 * create a document, load text into it and serialise a node, and most checks compare that
 * serialised text. Nodes are held by ComPtr apart from the document they came from, so several
 * tests release or reload a document and then go on using a node.
 */
#include "platform/xml/xml_dom.h"

#include "platform/base/text.h"

#include <gtest/gtest.h>

namespace {

ComPtr<IXMLDOMDocument2> NewDocument()
{
    auto document = CreateInstance<IXMLDOMDocument2>(CLSID_DOMDocument);
    EXPECT_TRUE(document);
    // Makes loading synchronous, so the tree can be read as soon as a load returns.
    document->put_async(VARIANT_FALSE);
    return document;
}

// Replaces whatever the document held and returns the new root. After a failed load the root is
// null, which callers can test.
ComPtr<IXMLDOMElement> Load(IXMLDOMDocument2* document, const std::wstring& text)
{
    VARIANT_BOOL ok = VARIANT_FALSE;
    document->loadXML(text, &ok);
    // EXPECT and not ASSERT, because gtest's ASSERT macros can be used only in functions that
    // return void.
    EXPECT_EQ(ok, VARIANT_TRUE);
    ComPtr<IXMLDOMElement> root;
    document->get_documentElement(root.put());
    return root;
}

std::wstring Xml(IXMLDOMNode* node)
{
    std::wstring text;
    node->get_xml(&text);
    return text;
}

TEST(XmlDom, BuildsADocumentWithItsDeclarationAndReadsItBack)
{
    auto document = NewDocument();
    ComPtr<IXMLDOMProcessingInstruction> pi;
    ASSERT_EQ(document->createProcessingInstruction(L"xml", L"version='1.0'", pi.put()), S_OK);
    // Appended before the root, since a declaration must be the first thing in a document. The
    // null second argument means the appended node is not wanted back.
    document->appendChild(pi.get(), nullptr);
    ComPtr<IXMLDOMElement> root;
    ASSERT_EQ(document->createElement(L"images", root.put()), S_OK);
    document->appendChild(root.get(), nullptr);
    ComPtr<IXMLDOMElement> item;
    document->createElement(L"item", item.put());
    root->appendChild(item.get(), nullptr);
    // Holds a quote and the markup characters, so it survives the round trip only if writing
    // escapes them and reading undoes it.
    item->setAttribute(L"src", VARIANT(L"a\"b<&c>"));
    item->setAttribute(L"width", VARIANT(std::int32_t {-7}));
    item->put_text(L"x < y & z");

    const std::wstring xml = Xml(document.get());
    // Searching backwards from position 0 can match only at the start, so this is a test for a
    // prefix. The single quotes given to createProcessingInstruction are kept.
    EXPECT_EQ(xml.rfind(L"<?xml version='1.0'?>", 0), 0u) << Narrow(xml);

    auto copy = NewDocument();
    auto copyRoot = Load(copy.get(), xml);
    ASSERT_TRUE(copyRoot);
    ComPtr<IXMLDOMNode> copyItem;
    copyRoot->selectSingleNode(L"item", copyItem.put());
    auto element = QueryInterfaceAs<IXMLDOMElement>(copyItem);
    ASSERT_TRUE(element);
    VARIANT value;
    element->getAttribute(L"src", &value);
    EXPECT_EQ(value.bstrVal, L"a\"b<&c>");
    element->getAttribute(L"width", &value);
    EXPECT_EQ(value.bstrVal, L"-7");  // integers are stored as decimal text
    // value still holds the width here, so VT_NULL shows that a missing attribute overwrites it.
    EXPECT_EQ(element->getAttribute(L"missing", &value), S_FALSE);
    EXPECT_EQ(value.vt, VT_NULL);
    std::wstring text;
    element->get_text(&text);
    EXPECT_EQ(text, L"x < y & z");
    // A reloaded document keeps its declaration.
    EXPECT_EQ(Xml(copy.get()).rfind(L"<?xml", 0), 0u);
}

TEST(XmlDom, RefusesNamesAndValuesXmlCannotHold)
{
    auto document = NewDocument();
    struct Row {
        const wchar_t* name;
        bool valid;
    };
    // Names such as #text are what nodeName gives for nodes that are not elements, and cannot be
    // tags. A prefix as in o:p is accepted although no namespace is declared for it.
    const Row rows[] = {
        {L"item", true}, {L"HTMLDOM", true}, {L"fail_attr", true}, {L"o:p", true},
        {L"#text", false}, {L"#comment", false}, {L"", false}, {L"1abc", false},
        {L"a b", false}, {L"a\"", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(Narrow(row.name));
        ComPtr<IXMLDOMElement> element;
        EXPECT_EQ(SUCCEEDED(document->createElement(row.name, element.put())), row.valid);
        // A refused name must also leave the pointer null.
        EXPECT_EQ(static_cast<bool>(element), row.valid);
    }
    ComPtr<IXMLDOMElement> element;
    document->createElement(L"e", element.put());
    EXPECT_EQ(element->setAttribute(L"on\"click", VARIANT(L"x")), E_INVALIDARG);
    EXPECT_EQ(element->setAttribute(L"ok", VARIANT()), E_INVALIDARG);   // no text form
    // XML 1.0 has no way to write this character, not even as a reference, so an attribute refuses
    // it.
    EXPECT_EQ(element->setAttribute(L"ok", VARIANT(std::wstring(1, L'\x01'))), E_INVALIDARG);
    EXPECT_EQ(element->setAttribute(L"ok", VARIANT(L"")), S_OK);
    // Text XML cannot carry is kept readable rather than breaking the document.
    element->put_text(std::wstring(L"a") + L'\x02' + L"b");
    document->appendChild(element.get(), nullptr);
    auto reread = NewDocument();
    // Parsing the output again is the real check: a raw control character in it would make the
    // load fail.
    EXPECT_TRUE(Load(reread.get(), Xml(document.get())));
}

TEST(XmlDom, LoadFailureLeavesAnEmptyDocument)
{
    auto document = NewDocument();
    // Gives the document a tree first, so the failed load below has something to clear.
    Load(document.get(), L"<a><b/></a>");
    VARIANT_BOOL ok = VARIANT_TRUE;
    // S_FALSE counts as success for SUCCEEDED, so a caller has to look at the flag or compare with
    // S_OK to notice a malformed text.
    EXPECT_EQ(document->loadXML(L"<a><b></a>", &ok), S_FALSE);
    EXPECT_EQ(ok, VARIANT_FALSE);
    ComPtr<IXMLDOMElement> root;
    EXPECT_EQ(document->get_documentElement(root.put()), S_FALSE);
    EXPECT_FALSE(root);
    // No entity from outside is fetched or expanded.
    EXPECT_EQ(document->loadXML(L"<!DOCTYPE a [<!ENTITY e SYSTEM \"file:///etc/passwd\">]><a>&e;</a>", &ok),
              S_OK);
    std::wstring text;
    document->get_text(&text);
    // On usual Unix systems that file has a line beginning with root:, so finding it would mean
    // the content had entered the document.
    EXPECT_EQ(text.find(L"root:"), std::wstring::npos);
}

TEST(XmlDom, HeldNodesOutliveTheirDocument)
{
    ComPtr<IXMLDOMElement> kept;
    ComPtr<IXMLDOMElement> detached;
    {
        auto document = NewDocument();
        auto root = Load(document.get(), L"<frame><images><item src='a'/></images></frame>");
        ComPtr<IXMLDOMNode> item;
        root->selectSingleNode(L"images/item", item.put());
        kept = QueryInterfaceAs<IXMLDOMElement>(item);
        // Created by the document but not put into its tree, so no parent holds it.
        document->createElement(L"orphan", detached.put());
        // Loading another text replaces the tree; the held node keeps the old one.
        Load(document.get(), L"<other/>");
    }
    // The document and the root pointer are gone by now, and the tree was replaced before that;
    // kept alone must hold the node.
    VARIANT src;
    kept->getAttribute(L"src", &src);
    EXPECT_EQ(src.bstrVal, L"a");
    ComPtr<IXMLDOMNode> parent;
    // Not just the node but its surroundings must survive, so the way up to images still works.
    kept->get_parentNode(parent.put());
    std::wstring name;
    parent->get_nodeName(&name);
    EXPECT_EQ(name, L"images");
    detached->setAttribute(L"still", VARIANT(L"usable"));
}

TEST(XmlDom, CloneAppendAndReplaceText)
{
    auto document = NewDocument();
    auto root = Load(document.get(), L"<r><a k='1'><b/>text</a></r>");
    ComPtr<IXMLDOMNode> a;
    root->selectSingleNode(L"a", a.put());
    ComPtr<IXMLDOMNode> deep, shallow;
    // The deep clone takes the children along, the shallow one only the element and its
    // attributes.
    a->cloneNode(VARIANT_TRUE, deep.put());
    a->cloneNode(VARIANT_FALSE, shallow.put());
    EXPECT_EQ(Xml(deep.get()), L"<a k=\"1\"><b/>text</a>");
    EXPECT_EQ(Xml(shallow.get()), L"<a k=\"1\"/>");
    // A clone is not in the tree until appended.
    EXPECT_EQ(Xml(root.get()), L"<r><a k=\"1\"><b/>text</a></r>");
    root->appendChild(deep.get(), nullptr);
    EXPECT_EQ(Xml(root.get()), L"<r><a k=\"1\"><b/>text</a><a k=\"1\"><b/>text</a></r>");
    // A node cannot become its own descendant.
    EXPECT_EQ(a->appendChild(root.get(), nullptr), E_INVALIDARG);
    // Replacing text drops the children, even one still held elsewhere.
    ComPtr<IXMLDOMNode> b;
    // Taken before put_text removes it from a, so the pointer then refers to a node outside the
    // tree.
    a->selectSingleNode(L"b", b.put());
    a->put_text(L"new");
    EXPECT_EQ(Xml(a.get()), L"<a k=\"1\">new</a>");
    EXPECT_EQ(Xml(b.get()), L"<b/>");
}

TEST(XmlDom, AdoptNodeMovesASubtreeBetweenDocuments)
{
    auto from = NewDocument();
    auto fromRoot = Load(from.get(), L"<group><item src='a'>text<b/></item><item src='b'/></group>");
    ComPtr<IXMLDOMNode> first;
    fromRoot->selectSingleNode(L"item", first.put());
    auto to = NewDocument();
    auto toRoot = Load(to.get(), L"<frame/>");
    ComPtr<IXMLDOMNode> moved;
    ASSERT_EQ(to->adoptNode(first.get(), moved.put()), S_OK);
    // Out of its old tree at once, not yet in the new one.
    EXPECT_EQ(Xml(fromRoot.get()), L"<group><item src=\"b\"/></group>");
    EXPECT_EQ(Xml(toRoot.get()), L"<frame/>");
    ASSERT_EQ(toRoot->appendChild(moved.get(), nullptr), S_OK);
    EXPECT_EQ(Xml(toRoot.get()), L"<frame><item src=\"a\">text<b/></item></frame>");
    // The old document may go first, or last: each frees what it holds.
    first.reset();
    from.reset();
    fromRoot.reset();
    EXPECT_EQ(Xml(toRoot.get()), L"<frame><item src=\"a\">text<b/></item></frame>");
    EXPECT_EQ(to->adoptNode(toRoot.get(), moved.put()), E_INVALIDARG);   // its own
    EXPECT_EQ(to->adoptNode(to.get(), moved.put()), E_INVALIDARG);       // a document
}

TEST(XmlDom, TransformsANodeWithAStylesheet)
{
    auto sheet = NewDocument();
    // Writes the number of item elements and the name of the top element next to each other, so
    // one short result shows what the stylesheet took for its input. Seen from frame that is 2 and
    // frame; over the whole document it would be 3 and top.
    Load(sheet.get(),
         L"<xsl:stylesheet version='1.0' xmlns:xsl='http://www.w3.org/1999/XSL/Transform'>"
         L"<xsl:output omit-xml-declaration='yes'/>"
         L"<xsl:template match='/'><out><xsl:value-of select='count(//item)'/>"
         L"<xsl:value-of select='name(/*)'/></out></xsl:template></xsl:stylesheet>");
    auto document = NewDocument();
    auto root = Load(document.get(), L"<top><frame><item/><item/></frame><item/></top>");
    ComPtr<IXMLDOMNode> frame;
    root->selectSingleNode(L"frame", frame.put());
    std::wstring result;
    ASSERT_EQ(frame->transformNode(sheet.get(), &result), S_OK);
    // The node is the root of the input: only its own items count.
    EXPECT_EQ(result.substr(0, result.find_last_not_of(L"\n") + 1), L"<out>2frame</out>");

    auto notASheet = NewDocument();
    Load(notASheet.get(), L"<plain/>");
    EXPECT_EQ(frame->transformNode(notASheet.get(), &result), E_FAIL);

    // The same result as a document's content, in place of its text.
    auto output = NewDocument();
    Load(output.get(), L"<old/>");
    ASSERT_EQ(frame->transformNodeToObject(sheet.get(), VARIANT(static_cast<IUnknown*>(output.get()))), S_OK);
    ComPtr<IXMLDOMElement> out;
    output->get_documentElement(out.put());
    EXPECT_EQ(Xml(out.get()), L"<out>2frame</out>");
    // The target has to be a document; an element is refused.
    EXPECT_EQ(frame->transformNodeToObject(sheet.get(), VARIANT(static_cast<IUnknown*>(frame.get()))), E_INVALIDARG);

    // A document's root element too is the only node at the top of the
    // input, and its document stays as it was.
    const std::wstring text = L"<?pi x?><!--c--><top><item/></top><?end?>";
    auto topped = NewDocument();
    auto top = Load(topped.get(), text);
    auto counting = NewDocument();
    Load(counting.get(),
         L"<xsl:stylesheet version='1.0' xmlns:xsl='http://www.w3.org/1999/XSL/Transform'>"
         L"<xsl:output omit-xml-declaration='yes'/>"
         L"<xsl:template match='/'><out><xsl:value-of select='count(/node())'/><xsl:copy-of select='/'/>"
         L"</out></xsl:template></xsl:stylesheet>");
    ASSERT_EQ(top->transformNode(counting.get(), &result), S_OK);
    EXPECT_EQ(result.substr(0, result.find_last_not_of(L"\n") + 1), L"<out>1<top><item/></top></out>");
    // Read after the transformation: all four top-level nodes are still there and in order, each
    // followed by a newline when written.
    EXPECT_EQ(Xml(topped.get()), L"<?pi x?>\n<!--c-->\n<top><item/></top>\n<?end?>\n");
}

TEST(XmlDom, AStylesheetChangedSinceItsLastUseIsAppliedAsItIsNow)
{
    // Stylesheets applied again and again are compiled once; one whose
    // document changed, or another document, is compiled anew.
    const std::wstring text =
        L"<xsl:stylesheet version='1.0' xmlns:xsl='http://www.w3.org/1999/XSL/Transform'>"
        L"<xsl:output omit-xml-declaration='yes'/>"
        L"<xsl:template match='/'><out n='first'/></xsl:template></xsl:stylesheet>";
    auto sheet = NewDocument();
    Load(sheet.get(), text);
    auto document = NewDocument();
    auto root = Load(document.get(), L"<top/>");
    ComPtr<IXMLDOMNode> out;
    // Points into the stylesheet's own tree, so setting n on it later changes the stylesheet
    // without loading it again.
    sheet->selectSingleNode(L"//out", out.put());
    auto element = QueryInterfaceAs<IXMLDOMElement>(out);
    ASSERT_TRUE(element);
    // The same text in a separate document; it must not pick up the change made to the first.
    auto again = NewDocument();
    Load(again.get(), text);
    auto plain = NewDocument();
    Load(plain.get(), L"<plain/>");
    struct Step {
        const char* comment;
        // Borrowed pointers: the ComPtrs above keep the documents alive for as long as the steps
        // run.
        IXMLDOMNode* sheet;
        const wchar_t* value;  // set in the first sheet before it is applied; null: as it is
        HRESULT status;
        const wchar_t* result;
    };
    // The order matters, since each step runs after what the earlier ones may have left compiled.
    // The change must show in the third step, a failure comes between, the untouched twin must
    // still give first, and going back to the changed sheet must give second.
    const Step steps[] = {
        {"the first sheet", sheet.get(), nullptr, S_OK, L"<out n=\"first\"/>"},
        {"the same, again", sheet.get(), nullptr, S_OK, L"<out n=\"first\"/>"},
        {"changed", sheet.get(), L"second", S_OK, L"<out n=\"second\"/>"},
        {"no stylesheet", plain.get(), nullptr, E_FAIL, L""},
        {"another document of the first text", again.get(), nullptr, S_OK, L"<out n=\"first\"/>"},
        {"the changed one", sheet.get(), nullptr, S_OK, L"<out n=\"second\"/>"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.comment);
        if (step.value) {
            ASSERT_EQ(element->setAttribute(L"n", VARIANT(std::wstring(step.value))), S_OK);
        }
        std::wstring result;
        ASSERT_EQ(root->transformNode(step.sheet, &result), step.status);
        // After a failure the result text is not compared, so the empty string in that row plays
        // no part.
        if (step.status == S_OK) {
            EXPECT_EQ(result.substr(0, result.find_last_not_of(L"\n") + 1), step.result);
        }
    }
}

} // namespace
