/*
 * Selects nodes of the page-info document by XPath and feeds them one at a time to ProcessNode,
 * with helpers that read and write string attributes on those nodes.
 */
#include "saving/node_processor.h"

ComPtr<IXMLDOMNodeList> CXPathNodeProcessor::Select(const ComPtr<IXMLDOMNode>& context) const
{
    ComPtr<IXMLDOMNodeList> list;
    if (context) context->selectNodes(xpath, list.put());
    return list;
}

void CXPathNodeProcessor::Process(ComPtr<IXMLDOMNode> context)
{
    const ComPtr<IXMLDOMNodeList> list = Select(context);
    if (!list) return;
    ComPtr<IXMLDOMNode> node;
    while (list->nextNode(node.put()) == S_OK && node) ProcessNode(node);
}

namespace NodeAttributes {

ComPtr<IXMLDOMElement> AsElement(IXMLDOMNode* node)
{
    return QueryInterfaceAs<IXMLDOMElement>(node);
}

// On false, value keeps what it held before; an attribute present with an empty string still
// counts as read.
bool Read(IXMLDOMElement* element, const wchar_t* name, std::wstring& value)
{
    if (!element) return false;
    VARIANT result;
    if (FAILED(element->getAttribute(name, &result)) || !result.IsString()) return false;
    value = std::move(result.bstrVal);
    return true;
}

// An empty attribute gives false too, yet value has then been overwritten with the empty string.
bool ReadNonEmpty(IXMLDOMElement* element, const wchar_t* name, std::wstring& value)
{
    return Read(element, name, value) && !value.empty();
}

void Write(IXMLDOMElement* element, const wchar_t* name, const std::wstring& value)
{
    if (element) element->setAttribute(name, VARIANT(value));
}

} // namespace NodeAttributes
