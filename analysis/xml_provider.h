// XML providers: the owners of one XML document each, whose document element
// (the group element) receives what an analyser finds.
#pragma once

#include "platform/xml/xml_dom.h"

#include <string>

namespace ZoXMLInfoExtractors {

// Owns a document holding the declaration and one group element named at
// construction. Elements handed out are shared references into the document
// and stay valid while held, also across ResetDocument.
class CXmlProvider {
public:
    // Raises _com_error when no XML document can be created.
    explicit CXmlProvider(const std::wstring& name);
    ~CXmlProvider();
    CXmlProvider(const CXmlProvider&) = delete;
    CXmlProvider& operator=(const CXmlProvider&) = delete;

    // The text of the whole document, declaration included.
    virtual std::wstring GetXml();
    // Appends `node` as the last child of the group element.
    virtual HRESULT AppendToElement(IXMLDOMNode* node);
    // A new element of this document, appended to the group element when
    // `append`; null when the XML DOM refuses the name.
    virtual ComPtr<IXMLDOMElement> NewElement(const std::wstring& name, bool append);

    // Replaces the document by a fresh one: declaration and an empty group
    // element.
    void ResetDocument();
    ComPtr<IXMLDOMElement> GetElement() const { return element; }
    // Parses `text` and appends a deep copy of its document element to the
    // group element; returns the copy, or null (nothing appended) when the
    // text is not well-formed.
    ComPtr<IXMLDOMElement> ImportXml(const std::wstring& text);
    // Appends `source`'s group element, with everything below it, to this
    // group element: what ImportXml(source.GetXml()) appends, moved rather
    // than copied, and without a text between. `source` is left reset, as
    // its next run would leave it (a group takes each member's output once,
    // when the member has run). Returns the appended element.
    ComPtr<IXMLDOMElement> TakeElement(CXmlProvider& source);

protected:
    ComPtr<IXMLDOMDocument2> document;
    ComPtr<IXMLDOMElement> element;
    const std::wstring elementName;
};

// A new, synchronously loading XML document; raises _com_error when the
// class cannot be created.
ComPtr<IXMLDOMDocument2> CreateXmlDocument();

} // namespace ZoXMLInfoExtractors
