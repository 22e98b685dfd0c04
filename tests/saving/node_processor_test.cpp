/*
 * Tests which nodes CXPathNodeProcessor hands to ProcessNode and in what order, and what happens
 * when an expression is bad or a node raises. MarkingProcessor numbers the elements it is given
 * through a "seen" attribute, and Marks reads those numbers back as one string in document order,
 * so a single comparison shows both selection and sequence. The last test covers the reading
 * helpers of NodeAttributes.
 */
#include "saving/node_processor.h"

#include "analysis/xml_provider.h"
#include "platform/com/com_error.h"
#include "platform/base/text.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using NodeAttributes::AsElement;

// The document is handed back through the parameter so that the caller holds it for as long as it
// uses the root.
ComPtr<IXMLDOMElement> Load(ComPtr<IXMLDOMDocument2>& document, const std::wstring& text)
{
    document = ZoXMLInfoExtractors::CreateXmlDocument();
    VARIANT_BOOL ok = VARIANT_FALSE;
    document->loadXML(text, &ok);
    EXPECT_EQ(ok, VARIANT_TRUE);
    ComPtr<IXMLDOMElement> root;
    document->get_documentElement(root.put());
    return root;
}

// Marks every element it is given with seen="n" (its count), and raises on
// the node numbered `failAt`.
class MarkingProcessor : public CXPathNodeProcessor {
public:
    // The default of 0 never raises, since `calls` is at least 1 when the two are compared.
    MarkingProcessor(std::wstring xpath, int failAt = 0)
        : CXPathNodeProcessor(std::move(xpath)), failAt_(failAt) {}

    void ProcessNode(ComPtr<IXMLDOMNode> node) override
    {
        // Counted before the element check, so attribute and text nodes show up in `calls`
        // although they get no mark.
        ++calls;
        auto element = AsElement(node.get());
        if (!element) return;  // text and attribute nodes are skipped
        // Raised before the write, so the failing node stays unmarked: with failAt 3 the first two
        // items read "12" and the rest "-".
        if (calls == failAt_) throw CAtlException(E_OUTOFMEMORY);
        NodeAttributes::Write(element.get(), L"seen", std::to_wstring(calls));
    }

    int calls = 0;

private:
    int failAt_;
};

std::string Marks(IXMLDOMElement* root)
{
    ComPtr<IXMLDOMNodeList> list;
    // "//item" covers the whole document, so items outside the processed context are reported too.
    root->selectNodes(L"//item", list.put());
    std::string marks;
    ComPtr<IXMLDOMNode> node;
    while (list->nextNode(node.put()) == S_OK) {
        std::wstring seen;
        marks += NodeAttributes::Read(AsElement(node.get()).get(), L"seen", seen) ? Narrow(seen) : "-";
    }
    return marks;
}

// Five items in document order: two in the root's images group, one in the inner frame's, and two
// directly under the root that no images path reaches.
const wchar_t* kPage =
    L"<frame><images><item/><item/></images>"
    L"<frame><images><item/></images></frame><item/><item/></frame>";

TEST(NodeProcessor, SelectsRelativeOrAbsoluteFromTheContext)
{
    struct Row {
        const wchar_t* xpath;
        const wchar_t* context;   // selected from the root
        const char* marks;        // seen attribute of each item, "-" for none
    };
    // "images/item" from the inner frame reaches only the third item, which becomes number 1:
    // "--1--". The last expression is valid but selects nothing, as no item has that attribute or
    // any text.
    const Row rows[] = {
        {L"images/item", L".", "12---"},                 // the root's own groups only
        {L"//images/item", L"frame", "123--"},           // "//" searches the whole document
        {L"images/item", L"frame", "--1--"},
        {L"nothing", L".", "-----"},
        {L"((", L".", "-----"},                          // rejected: nothing happens
        {L"//item/@missing | //item/text()", L".", "-----"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(Narrow(row.xpath));
        ComPtr<IXMLDOMDocument2> document;
        auto root = Load(document, kPage);
        ComPtr<IXMLDOMNode> context;
        // The context "." is the root itself.
        root->selectSingleNode(row.context, context.put());
        MarkingProcessor processor(row.xpath);
        EXPECT_NO_THROW(processor.Process(context));
        EXPECT_EQ(Marks(root.get()), row.marks);
    }
}

TEST(NodeProcessor, NonElementNodesAreSkipped)
{
    ComPtr<IXMLDOMDocument2> document;
    auto root = Load(document, L"<r><item a='1'>text</item></r>");
    MarkingProcessor processor(L"//item/@a | //item/text()");
    processor.Process(root);
    // Both the attribute and the text node were delivered; it is the processor that passes over
    // them.
    EXPECT_EQ(processor.calls, 2);
    EXPECT_EQ(Marks(root.get()), "-");
}

TEST(NodeProcessor, AnExceptionEndsTheWalkAndKeepsEarlierWork)
{
    ComPtr<IXMLDOMDocument2> document;
    auto root = Load(document, L"<r><item/><item/><item/><item/><item/></r>");
    MarkingProcessor processor(L"item", 3);
    EXPECT_THROW(processor.Process(root), CAtlException);
    EXPECT_EQ(Marks(root.get()), "12---");
}

TEST(NodeProcessor, SetXPathReplacesTheExpression)
{
    ComPtr<IXMLDOMDocument2> document;
    auto root = Load(document, L"<r><a><item/></a><b><item/></b></r>");
    MarkingProcessor processor(L"a/item");
    processor.SetXPath(L"b/item");
    processor.Process(root);
    EXPECT_EQ(Marks(root.get()), "-1");
}

TEST(NodeAttributes, ReadingConventions)
{
    ComPtr<IXMLDOMDocument2> document;
    auto root = Load(document, L"<item src='' href='x'/>");
    std::wstring value = L"untouched";
    // Read tells present from absent, so an empty value counts as success and overwrites the old
    // content. ReadNonEmpty reports failure for the same attribute.
    EXPECT_TRUE(NodeAttributes::Read(root.get(), L"src", value));      // present, empty
    EXPECT_EQ(value, L"");
    EXPECT_FALSE(NodeAttributes::ReadNonEmpty(root.get(), L"src", value));
    EXPECT_FALSE(NodeAttributes::Read(root.get(), L"savedPath", value)); // absent
    EXPECT_TRUE(NodeAttributes::ReadNonEmpty(root.get(), L"href", value));
    EXPECT_EQ(value, L"x");
}

} // namespace
