// The document analysers: the HTML text inside the document's HTML element
// ("dochtml") and a copy of its element tree with the specified attributes
// ("HTMLDOM").
#pragma once

#include "analysis/tagged_extractor.h"

struct IHTMLAttributeCollection;
struct IHTMLDOMNode;

namespace ZoXMLInfoExtractors {

// One "item" per element of the tag whose inner HTML is not empty, holding
// that HTML as text. The pipeline uses the group "dochtml" and the tag "HTML".
// Each item also carries what the saved file needs around that text:
// "startTag", the element's own start tag with its attributes
// (<html lang="en">), and "doctype", the document's <!DOCTYPE ...> when it
// has one, so that the saved page keeps its rendering mode.
class CInnerHTMLExtractor : public CTaggedExtractor {
public:
    CInnerHTMLExtractor(const std::wstring& name, const std::wstring& tagName)
        : CTaggedExtractor(name, tagName) {}
    // Reads the document's doctype, then handles every element of the tag.
    void Process(ComPtr<IHTMLDocument2> document) override;
    void ProcessElement(ComPtr<IDispatch> element) override;

    // The declaration as the DOM's serialisation writes a document type
    // node: <!DOCTYPE name PUBLIC "public" "system">, each identifier only
    // when there is one; "" for a document without one.
    static std::wstring DoctypeOf(IHTMLDocument2* document);
    // The start tag of `element` as the HTML serialisation writes it: the
    // name in lower case, the attributes in page order, double-quoted.
    static std::wstring StartTagOf(IDispatch* element);

private:
    std::wstring doctype;   // of the document being processed
};

// "HTMLDOM": an element "HTML" for the document element and below it one
// element per node whose name is a valid XML name, with the attributes the
// page specifies. An attribute XML refuses becomes a "fail_attr" child with
// "name" and "value" (only "name" when the value is refused too), placed
// before the element children.
class CDomExtractor : public CHTMLProcessor {
public:
    // Nesting below "HTML" deeper than this is not recorded: the elements at
    // the bound keep their attributes, their children are left out.
    static constexpr int kMaxDepth = 256;

    CDomExtractor() : CHTMLProcessor(L"HTMLDOM") {}
    void Process(ComPtr<IHTMLDocument2> document) override;

    // Copies `node`'s attributes onto `target` and its child nodes below it.
    void Walk(IXMLDOMElement* target, IHTMLDOMNode* node) { WalkAt(target, node, 0); }
    // Copies the specified attributes of `attributes` onto `target`.
    void CopyAttributes(IXMLDOMElement* target, IHTMLAttributeCollection* attributes);

private:
    void WalkAt(IXMLDOMElement* target, IHTMLDOMNode* node, int depth);
};

} // namespace ZoXMLInfoExtractors
