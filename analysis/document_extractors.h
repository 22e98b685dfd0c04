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
class CInnerHTMLExtractor : public CTaggedExtractor {
public:
    CInnerHTMLExtractor(const std::wstring& name, const std::wstring& tagName)
        : CTaggedExtractor(name, tagName) {}
    void ProcessElement(ComPtr<IDispatch> element) override;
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
