// The DOM view of the document: nodes, their children and attributes.
#pragma once

#include "platform/com/variant.h"

#include <cstdint>
#include <string>

struct IHTMLDOMNode : IDispatch {
    static constexpr IID iid = MakeGuid("{3050F5DA-98B5-11CF-BB82-00AA00BDCE0B}");
    using Base = IDispatch;

    // The child nodes (IHTMLDOMChildrenCollection); an empty collection for
    // nodes that have none.
    virtual HRESULT get_childNodes(IDispatch** children) = 0;
    // The attributes (IHTMLAttributeCollection) in page order; S_FALSE and
    // null for text and comment nodes.
    virtual HRESULT get_attributes(IDispatch** attributes) = 0;
    // "IMG" for HTML elements, the qualified name for others ("svg"),
    // "#text", "#comment".
    virtual HRESULT get_nodeName(std::wstring* name) = 0;

protected:
    ~IHTMLDOMNode() = default;
};

struct IHTMLDOMChildrenCollection : IDispatch {
    static constexpr IID iid = MakeGuid("{3050F5AB-98B5-11CF-BB82-00AA00BDCE0B}");
    using Base = IDispatch;

    virtual HRESULT get_length(std::int32_t* length) = 0;
    // The child at `index` (an IHTMLDOMNode); E_INVALIDARG when out of range.
    virtual HRESULT item(std::int32_t index, IDispatch** node) = 0;

protected:
    ~IHTMLDOMChildrenCollection() = default;
};

struct IHTMLAttributeCollection : IDispatch {
    static constexpr IID iid = MakeGuid("{3050F4C3-98B5-11CF-BB82-00AA00BDCE0B}");
    using Base = IDispatch;

    virtual HRESULT get_length(std::int32_t* length) = 0;
    // The attribute (IHTMLDOMAttribute) at an integer position, or the one
    // named by a string (case-insensitively); E_INVALIDARG when out of range
    // or of another kind, S_FALSE and null for a name the element lacks.
    virtual HRESULT item(VARIANT* name, IDispatch** attribute) = 0;

protected:
    ~IHTMLAttributeCollection() = default;
};

struct IHTMLDOMAttribute : IDispatch {
    static constexpr IID iid = MakeGuid("{3050F4B0-98B5-11CF-BB82-00AA00BDCE0B}");
    using Base = IDispatch;

    // The attribute's name as the page wrote it (lower case, with its
    // prefix for foreign attributes such as "xlink:href").
    virtual HRESULT get_nodeName(std::wstring* name) = 0;
    // The value as a string variant.
    virtual HRESULT get_nodeValue(VARIANT* value) = 0;
    // True: every attribute listed is one the page specifies.
    virtual HRESULT get_specified(VARIANT_BOOL* specified) = 0;

protected:
    ~IHTMLDOMAttribute() = default;
};
