/*
 * Turns a loaded page into XML in two ways: as the serialised inside of chosen elements, and as a
 * nested copy of its nodes. The first stores HTML as item text and adds the doctype and start tag,
 * which inner HTML does not contain. The second recurses from the document element and creates
 * each node's XML element under its parent's. Both take attributes through one helper, so they
 * agree on which ones count as specified.
 */
#include "analysis/document_extractors.h"

#include "platform/base/text.h"
#include "platform/html/document_interfaces.h"
#include "platform/html/dom_node_interfaces.h"
#include "platform/html/element_interfaces.h"
#include "platform/html/serializer.h"

namespace ZoXMLInfoExtractors {

namespace {

// Hands each attribute of `attributes` that the page specifies to `use`
// with its name and value, in the collection's order; attributes that
// cannot be reached are passed over.
template <class Use>
void ForEachSpecifiedAttribute(IHTMLAttributeCollection* attributes, Use use)
{
    std::int32_t length = 0;
    attributes->get_length(&length);
    for (std::int32_t i = 0; i < length; ++i) {
        VARIANT index(i);
        ComPtr<IDispatch> item;
        attributes->item(&index, item.put());
        auto attribute = QueryInterfaceAs<IHTMLDOMAttribute>(item);
        if (!attribute) continue;
        std::wstring name;
        VARIANT value;
        // Starting at false leaves out an attribute whose flag cannot be read. The collection may
        // also list attributes at their defaults, which the page never wrote.
        VARIANT_BOOL specified = VARIANT_FALSE;
        attribute->get_nodeName(&name);
        attribute->get_nodeValue(&value);
        attribute->get_specified(&specified);
        if (specified) use(name, value);
    }
}

// An identifier of a doctype in quotes that cannot end it early.
std::wstring Quoted(const std::wstring& id)
{
    // Double quotes are the normal choice; an id that holds one, such as a"b, is put in single
    // quotes instead.
    const wchar_t quote = id.find(L'"') == std::wstring::npos ? L'"' : L'\'';
    return std::wstring(1, quote) + id + quote;
}

} // namespace

std::wstring CInnerHTMLExtractor::DoctypeOf(IHTMLDocument2* document)
{
    auto document5 = QueryInterfaceAs<IHTMLDocument5>(document);
    if (!document5) return {};
    ComPtr<IHTMLDOMNode> node;
    if (FAILED(document5->get_doctype(node.put())) || !node) return {};
    auto doctype = QueryInterfaceAs<IDOMDocumentType>(node);
    if (!doctype) return {};
    std::wstring name, publicId, systemId;
    doctype->get_name(&name);
    doctype->get_publicId(&publicId);
    doctype->get_systemId(&systemId);
    std::wstring text = L"<!DOCTYPE " + name;
    // PUBLIC covers both identifiers, so SYSTEM is written only when there is no public one. The
    // name html with just the system identifier about:legacy-compat gives html SYSTEM
    // "about:legacy-compat" after the opening.
    if (!publicId.empty()) text += L" PUBLIC " + Quoted(publicId);
    else if (!systemId.empty()) text += L" SYSTEM";
    if (!systemId.empty()) text += L" " + Quoted(systemId);
    return text + L">";
}

std::wstring CInnerHTMLExtractor::StartTagOf(IDispatch* element)
{
    auto html = QueryInterfaceAs<IHTMLElement>(element);
    auto node = QueryInterfaceAs<IHTMLDOMNode>(element);
    if (!html || !node) return {};
    std::wstring name;
    html->get_tagName(&name);
    std::wstring tag = L"<" + AsciiLower(name);
    ComPtr<IDispatch> attributes;
    node->get_attributes(attributes.put());
    if (auto collection = QueryInterfaceAs<IHTMLAttributeCollection>(attributes)) {
        ForEachSpecifiedAttribute(collection.get(), [&](const std::wstring& attribute, const VARIANT& value) {
            tag += L" " + attribute + L"=\"";
            // A value that is not a string is written as an empty one, so the attribute's name is
            // still kept.
            if (value.IsString()) html::AppendAttributeValue(tag, value.bstrVal);
            tag += L"\"";
        });
    }
    return tag + L">";
}

void CInnerHTMLExtractor::Process(ComPtr<IHTMLDocument2> document)
{
    // Must come first: the base class calls ProcessElement, which reads this member, and the move
    // on the next line gives the reference away.
    doctype = DoctypeOf(document.get());
    CTaggedExtractor::Process(std::move(document));
}

void CInnerHTMLExtractor::ProcessElement(ComPtr<IDispatch> element)
{
    auto html = QueryInterfaceAs<IHTMLElement>(element);
    if (!html) return;
    std::wstring inner;
    html->get_innerHTML(&inner);
    // Tested before NewElement, which appends at once and would leave an empty item behind.
    if (inner.empty()) return;
    auto item = NewElement(L"item", true);
    if (!item) return;
    item->put_text(inner);
    item->setAttribute(L"startTag", VARIANT(StartTagOf(element.get())));
    if (!doctype.empty()) item->setAttribute(L"doctype", VARIANT(doctype));
}

void CDomExtractor::Process(ComPtr<IHTMLDocument2> document)
{
    CHTMLProcessor::Process(document);
    auto document3 = QueryInterfaceAs<IHTMLDocument3>(document);
    if (!document3) return;
    ComPtr<IHTMLElement> root;
    if (FAILED(document3->get_documentElement(root.put())) || !root) return;
    auto rootNode = QueryInterfaceAs<IHTMLDOMNode>(root);
    if (!rootNode) return;
    auto html = NewElement(L"HTML", true);
    if (html) Walk(html.get(), rootNode.get());
}

void CDomExtractor::WalkAt(IXMLDOMElement* target, IHTMLDOMNode* node, int depth)
{
    ComPtr<IDispatch> childNodes;
    if (FAILED(node->get_childNodes(childNodes.put())) || !childNodes) return;
    ComPtr<IDispatch> attributes;
    node->get_attributes(attributes.put());
    if (auto collection = QueryInterfaceAs<IHTMLAttributeCollection>(attributes))
        CopyAttributes(target, collection.get());
    auto children = QueryInterfaceAs<IHTMLDOMChildrenCollection>(childNodes);
    // Walk starts at depth 0 for the root, so an element at depth 256 is still created and given
    // its attributes, but its children are not visited.
    if (!children || depth >= kMaxDepth) return;
    std::int32_t length = 0;
    children->get_length(&length);
    for (std::int32_t i = 0; i < length; ++i) {
        ComPtr<IDispatch> item;
        children->item(i, item.put());
        auto child = QueryInterfaceAs<IHTMLDOMNode>(item);
        if (!child) continue;
        std::wstring name;
        child->get_nodeName(&name);
        // Text, comments and any name XML refuses leave their subtree out.
        auto element = NewElement(name, false);
        if (!element) continue;
        // NewElement was told not to append, as that would put the element directly under the
        // group element instead of under its parent.
        target->appendChild(element.get(), nullptr);
        WalkAt(element.get(), child.get(), depth + 1);
    }
}

void CDomExtractor::CopyAttributes(IXMLDOMElement* target, IHTMLAttributeCollection* attributes)
{
    ForEachSpecifiedAttribute(attributes, [&](const std::wstring& name, const VARIANT& value) {
        // XML refuses some names that HTML accepts, such as one holding a comma. These are kept as
        // data in a fail_attr element, where the name is an attribute's value and so need not be a
        // valid XML name.
        if (SUCCEEDED(target->setAttribute(name, value))) return;
        auto failure = NewElement(L"fail_attr", false);
        if (!failure) return;
        target->appendChild(failure.get(), nullptr);
        failure->setAttribute(L"name", VARIANT(name));
        failure->setAttribute(L"value", value);
    });
}

} // namespace ZoXMLInfoExtractors
