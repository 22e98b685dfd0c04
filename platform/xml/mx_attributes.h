// An attribute list that can be built and changed: what a SAX filter hands
// on with a start tag it rewrote. The object answers IMXAttributes for
// building and ISAXAttributes for reading; attributes stay in the order they
// were added.
#pragma once

#include "platform/com/class_registry.h"
#include "platform/xml/sax_handlers.h"

#include <string>

struct IMXAttributes : IUnknown {
    static constexpr IID iid = MakeGuid("{E385759F-C3C3-4260-A982-05AE51B5A491}");
    using Base = IUnknown;

    // Appends an attribute at the end of the list.
    virtual HRESULT addAttribute(const std::wstring& uri, const std::wstring& localName,
                                 const std::wstring& qName, const std::wstring& type,
                                 const std::wstring& value) = 0;
    // Appends a copy of attribute `index` of another list; E_INVALIDARG when
    // that list has no such attribute, E_POINTER when it is null.
    virtual HRESULT addAttributeFromIndex(ISAXAttributes* from, int index) = 0;
    virtual HRESULT clear() = 0;
    // Removes attribute `index`; the ones after it move up. E_INVALIDARG for
    // an index out of range, here and in the setters below.
    virtual HRESULT removeAttribute(int index) = 0;
    // Replaces every part of attribute `index`.
    virtual HRESULT setAttribute(int index, const std::wstring& uri, const std::wstring& localName,
                                 const std::wstring& qName, const std::wstring& type,
                                 const std::wstring& value) = 0;
    // Replaces the whole list by a copy of another one.
    virtual HRESULT setAttributes(ISAXAttributes* from) = 0;
    virtual HRESULT setValue(int index, const std::wstring& value) = 0;

protected:
    ~IMXAttributes() = default;
};

constexpr CLSID CLSID_SAXAttributes40 = MakeGuid("{8F1FB083-A3C6-43A1-A35B-1EB7999BD98D}");

namespace xml {

// A new, empty list; the object CoCreateInstance gives for
// CLSID_SAXAttributes40, for the layer's own use without a class lookup.
ComPtr<IMXAttributes> NewSaxAttributeList();

} // namespace xml
