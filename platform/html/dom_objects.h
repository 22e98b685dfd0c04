// The objects that stand for a document's nodes, and the element
// collections. Each holds a reference to its document, which owns the node.
#pragma once

#include "platform/html/element_interfaces.h"
#include "platform/html/html_document.h"

#include <vector>

namespace html {

// An element answers IHTMLElement and IHTMLDOMNode, plus its tag's own
// interface: IHTMLImgElement (<img>), IHTMLScriptElement (<script>),
// IHTMLObjectElement (<object>), IHTMLEmbedElement (<embed>), IHTMLFrameBase
// (<frame>, <iframe>) and IHTMLIFrameElement (<iframe>). Text and comment nodes answer IHTMLDOMNode.
// A new object is made on every call; objects of one node agree in all
// they report.
ComPtr<IDispatch> MakeNodeObject(const ComPtr<HtmlDocument>& document, const Node& node);

// The document type node of `document`: IHTMLDOMNode (named as the
// declaration, no children, no attributes) and IDOMDocumentType; null when
// the page has no <!DOCTYPE>.
ComPtr<IHTMLDOMNode> MakeDoctypeObject(const ComPtr<HtmlDocument>& document);

// A collection of elements, in the given order (which it keeps).
ComPtr<IHTMLElementCollection> MakeElementCollection(const ComPtr<HtmlDocument>& document,
                                                     std::vector<const Node*> elements);

} // namespace html
