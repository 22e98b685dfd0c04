// The XML DOM: documents, elements, attributes, text, XPath 1.0 selection,
// XSLT and serialisation, built on libxml2 and libxslt.
//
// Objects are counted (platform/com). A node handed out keeps its document's
// tree alive while it is held, also after the document object itself has
// been released or has loaded another text; the tree is freed when the last
// holder lets go. Every document is loaded synchronously; put_async exists
// so that callers read like their design, and changes nothing.
//
// Strings are wide (std::wstring). A missing attribute comes back from
// getAttribute as a VT_NULL VARIANT with S_FALSE.
#pragma once

#include "platform/com/class_registry.h"
#include "platform/com/dispatch.h"
#include "platform/com/variant.h"

#include <string>

enum DOMNodeType {
    NODE_INVALID = 0,
    NODE_ELEMENT = 1,
    NODE_ATTRIBUTE = 2,
    NODE_TEXT = 3,
    NODE_CDATA_SECTION = 4,
    NODE_PROCESSING_INSTRUCTION = 7,
    NODE_COMMENT = 8,
    NODE_DOCUMENT = 9,
};

struct IXMLDOMNodeList;
struct IXMLDOMDocument;

struct IXMLDOMNode : IDispatch {
    static constexpr IID iid = MakeGuid("{2933BF80-7B36-11D2-B20E-00C04F983E60}");
    using Base = IDispatch;

    virtual HRESULT get_nodeName(std::wstring* name) = 0;
    virtual HRESULT get_nodeType(DOMNodeType* type) = 0;
    // The text content of the node and everything below it.
    virtual HRESULT get_text(std::wstring* text) = 0;
    // The same as UTF-8, the form the document keeps it in: a large text
    // (a page's HTML) read without a wide copy four times its size.
    virtual HRESULT get_textUtf8(std::string* text) = 0;
    // Replaces the node's children by one text node holding `text`.
    virtual HRESULT put_text(const std::wstring& text) = 0;
    // The node serialised as XML; for a document, the whole text with its
    // declaration.
    virtual HRESULT get_xml(std::wstring* xml) = 0;
    // Appends `child` as the last child, moving it when it already has a
    // parent; `out` (may be null) receives the appended node. The child must
    // belong to this node's document (E_INVALIDARG otherwise).
    virtual HRESULT appendChild(IXMLDOMNode* child, IXMLDOMNode** out) = 0;
    // A copy of the node, with all descendants when `deep`, not yet in the tree.
    virtual HRESULT cloneNode(VARIANT_BOOL deep, IXMLDOMNode** out) = 0;
    virtual HRESULT get_parentNode(IXMLDOMNode** parent) = 0;
    virtual HRESULT get_ownerDocument(IXMLDOMDocument** document) = 0;
    // The nodes an XPath 1.0 expression selects with this node as context, in
    // document order. An expression that does not compile gives E_FAIL and
    // no list; one that selects nothing gives an empty list.
    virtual HRESULT selectNodes(const std::wstring& xpath, IXMLDOMNodeList** list) = 0;
    // The first node of selectNodes; S_FALSE and a null node when none.
    virtual HRESULT selectSingleNode(const std::wstring& xpath, IXMLDOMNode** node) = 0;
    // Applies the XSLT stylesheet document to this node (as the root of the
    // input) and gives the result as text. E_FAIL when the stylesheet is not
    // a valid XSLT document or the transformation fails.
    virtual HRESULT transformNode(IXMLDOMNode* stylesheet, std::wstring* result) = 0;
    // The same, with the result in `output` (a DOM document, VT_UNKNOWN or
    // VT_DISPATCH), whose content it replaces: no text is made, so a large
    // result costs its tree alone. E_INVALIDARG when `output` holds no
    // document of this layer.
    virtual HRESULT transformNodeToObject(IXMLDOMNode* stylesheet, const VARIANT& output) = 0;

protected:
    ~IXMLDOMNode() = default;
};

struct IXMLDOMNodeList : IDispatch {
    static constexpr IID iid = MakeGuid("{2933BF82-7B36-11D2-B20E-00C04F983E60}");
    using Base = IDispatch;

    virtual HRESULT get_length(std::int32_t* length) = 0;
    virtual HRESULT get_item(std::int32_t index, IXMLDOMNode** node) = 0;
    // The next node of the list; S_FALSE and a null node at its end.
    virtual HRESULT nextNode(IXMLDOMNode** node) = 0;
    virtual HRESULT reset() = 0;

protected:
    ~IXMLDOMNodeList() = default;
};

struct IXMLDOMElement : IXMLDOMNode {
    static constexpr IID iid = MakeGuid("{2933BF86-7B36-11D2-B20E-00C04F983E60}");
    using Base = IXMLDOMNode;

    virtual HRESULT get_tagName(std::wstring* name) = 0;
    // The attribute's value as a VT_BSTR; VT_NULL and S_FALSE when absent.
    virtual HRESULT getAttribute(const std::wstring& name, VARIANT* value) = 0;
    // Sets an attribute. Strings are stored as they are, integers as decimal
    // text, booleans as "true"/"false". E_INVALIDARG (nothing set) when the
    // name is not a valid XML name or the value has no text form.
    virtual HRESULT setAttribute(const std::wstring& name, const VARIANT& value) = 0;
    virtual HRESULT removeAttribute(const std::wstring& name) = 0;

protected:
    ~IXMLDOMElement() = default;
};

struct IXMLDOMProcessingInstruction : IXMLDOMNode {
    static constexpr IID iid = MakeGuid("{2933BF89-7B36-11D2-B20E-00C04F983E60}");
    using Base = IXMLDOMNode;

protected:
    ~IXMLDOMProcessingInstruction() = default;
};

struct IXMLDOMDocument : IXMLDOMNode {
    static constexpr IID iid = MakeGuid("{2933BF81-7B36-11D2-B20E-00C04F983E60}");
    using Base = IXMLDOMNode;

    // Loading is always synchronous; accepted for the callers' sake.
    virtual HRESULT put_async(VARIANT_BOOL async) = 0;
    // Parses `xml` and replaces the document's content with it. `success` is
    // VARIANT_TRUE when the text was well-formed; otherwise the document is
    // left empty and `success` is VARIANT_FALSE (result S_FALSE).
    virtual HRESULT loadXML(const std::wstring& xml, VARIANT_BOOL* success) = 0;
    virtual HRESULT get_documentElement(IXMLDOMElement** element) = 0;
    // A new element, not yet in the tree. E_FAIL and no element when `name`
    // is not a valid XML name.
    virtual HRESULT createElement(const std::wstring& name, IXMLDOMElement** element) = 0;
    virtual HRESULT createProcessingInstruction(const std::wstring& target, const std::wstring& data,
                                                IXMLDOMProcessingInstruction** pi) = 0;
    // A copy of a node of any document (with its descendants when `deep`),
    // made by this document and not yet in its tree: the way to move content
    // between documents, since appendChild takes nodes of its own document.
    virtual HRESULT importNode(IXMLDOMNode* node, VARIANT_BOOL deep, IXMLDOMNode** out) = 0;
    // Moves `node` (an element or text, with everything below it) out of its
    // own document into this one, not yet in its tree (DOM Level 3's
    // adoptNode): what importNode does without the copy, for content its
    // old document no longer needs. Objects still held for nodes inside it
    // must not be used afterwards. E_INVALIDARG for a document, an
    // attribute, or a node of this document.
    virtual HRESULT adoptNode(IXMLDOMNode* node, IXMLDOMNode** out) = 0;

protected:
    ~IXMLDOMDocument() = default;
};

struct IXMLDOMDocument2 : IXMLDOMDocument {
    static constexpr IID iid = MakeGuid("{2933BF95-7B36-11D2-B20E-00C04F983E60}");
    using Base = IXMLDOMDocument;

protected:
    ~IXMLDOMDocument2() = default;
};

// The version-independent DOM document class.
constexpr CLSID CLSID_DOMDocument = MakeGuid("{F6D90F11-9C73-11D3-B32E-00C04F990BB4}");
