#include "analysis/document_extractors.h"

#include "platform/html/dom_node_interfaces.h"
#include "platform/html/element_interfaces.h"

namespace ZoXMLInfoExtractors {

void CInnerHTMLExtractor::ProcessElement(ComPtr<IDispatch> element)
{
    auto html = QueryInterfaceAs<IHTMLElement>(element);
    if (!html) return;
    std::wstring inner;
    html->get_innerHTML(&inner);
    if (inner.empty()) return;
    if (auto item = NewElement(L"item", true)) item->put_text(inner);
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
        target->appendChild(element.get(), nullptr);
        WalkAt(element.get(), child.get(), depth + 1);
    }
}

void CDomExtractor::CopyAttributes(IXMLDOMElement* target, IHTMLAttributeCollection* attributes)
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
        VARIANT_BOOL specified = VARIANT_FALSE;
        attribute->get_nodeName(&name);
        attribute->get_nodeValue(&value);
        attribute->get_specified(&specified);
        if (!specified) continue;
        if (SUCCEEDED(target->setAttribute(name, value))) continue;
        auto failure = NewElement(L"fail_attr", false);
        if (!failure) continue;
        target->appendChild(failure.get(), nullptr);
        failure->setAttribute(L"name", VARIANT(name));
        failure->setAttribute(L"value", value);
    }
}

} // namespace ZoXMLInfoExtractors
