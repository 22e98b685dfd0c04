// The node processors: every stage after analysis selects nodes of the
// page-info document with an XPath expression and does one job on each.
#pragma once

#include "platform/xml/xml_dom.h"

#include <string>

class CNodeProcessor {
public:
    // Selects nodes below (or, for "//" expressions, anywhere around)
    // `context` and hands each to ProcessNode, in document order. An
    // expression that selects nothing or does not compile processes nothing.
    // An exception from ProcessNode ends the walk and reaches the caller;
    // what earlier nodes got stays.
    virtual void Process(ComPtr<IXMLDOMNode> context) = 0;
    // Does the processor's job on one node; the reference is the callee's.
    virtual void ProcessNode(ComPtr<IXMLDOMNode> node) = 0;

protected:
    CNodeProcessor() = default;
    // Processors are destroyed through their own type, never through this one.
    ~CNodeProcessor() = default;
};

class CXPathNodeProcessor : public CNodeProcessor {
public:
    explicit CXPathNodeProcessor(std::wstring expression) : xpath(std::move(expression)) {}

    void Process(ComPtr<IXMLDOMNode> context) override;
    // Replaces the expression; later runs select with the new one.
    void SetXPath(const std::wstring& expression) { xpath = expression; }
    const std::wstring& XPath() const { return xpath; }

protected:
    ~CXPathNodeProcessor() = default;

    // The nodes the expression selects around `context`, in document order;
    // null when there are none or the expression does not compile.
    ComPtr<IXMLDOMNodeList> Select(const ComPtr<IXMLDOMNode>& context) const;

    std::wstring xpath;
};

// Reading and writing item attributes the way every processor does.
namespace NodeAttributes {

// The node as an element; null for any other kind of node.
ComPtr<IXMLDOMElement> AsElement(IXMLDOMNode* node);
// The attribute's value when it is present as a string; false when absent.
bool Read(IXMLDOMElement* element, const wchar_t* name, std::wstring& value);
// True when the attribute holds a non-empty string.
bool ReadNonEmpty(IXMLDOMElement* element, const wchar_t* name, std::wstring& value);
// Sets a string attribute; the result is not examined.
void Write(IXMLDOMElement* element, const wchar_t* name, const std::wstring& value);

} // namespace NodeAttributes
