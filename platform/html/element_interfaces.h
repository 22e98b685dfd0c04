// Elements and element collections of the browser's document.
#pragma once

#include "platform/com/variant.h"

#include <cstdint>
#include <string>

struct IHTMLElementCollection : IDispatch {
    static constexpr IID iid = MakeGuid("{50778983-2406-42C6-BE11-72ECB73C1775}");
    using Base = IDispatch;

    virtual HRESULT get_length(std::int32_t* length) = 0;
    // The elements of the collection whose tag name is `name` (a string,
    // compared case-insensitively), as a new collection; E_INVALIDARG when
    // `name` is not a string.
    virtual HRESULT tags(VARIANT name, IDispatch** collection) = 0;
    // With an integer `name`: the element at that position (`index` is not
    // used); E_INVALIDARG when out of range. With a string `name`: the
    // index-th element (0 when `index` is not an integer) whose id or name
    // attribute equals it; S_FALSE and null when there is none.
    virtual HRESULT item(VARIANT name, VARIANT index, IDispatch** element) = 0;

protected:
    ~IHTMLElementCollection() = default;
};

struct IHTMLElement : IDispatch {
    static constexpr IID iid = MakeGuid("{3050F1FF-98B5-11CF-BB82-00AA00BDCE0B}");
    using Base = IDispatch;

    // The element's children serialised by the WHATWG HTML fragment
    // serialisation algorithm.
    virtual HRESULT get_innerHTML(std::wstring* html) = 0;
    // The element's qualified name, upper case for HTML elements ("IMG").
    virtual HRESULT get_tagName(std::wstring* name) = 0;

protected:
    ~IHTMLElement() = default;
};

struct IHTMLImgElement : IDispatch {
    static constexpr IID iid = MakeGuid("{3050F240-98B5-11CF-BB82-00AA00BDCE0B}");
    using Base = IDispatch;

    // True only when the image was loaded.
    virtual HRESULT get_complete(VARIANT_BOOL* complete) = 0;
    // The src attribute resolved against the document's base address; ""
    // when the attribute is missing or empty.
    virtual HRESULT get_src(std::wstring* src) = 0;
    // The full address the browser loads the image from: src resolved
    // against the base address ("" like src).
    virtual HRESULT get_href(std::wstring* href) = 0;
    // The loaded byte count in decimal; "" when the image was not loaded.
    virtual HRESULT get_fileSize(std::wstring* size) = 0;
    // The width and height attributes when the page gives them, else the
    // image's own size (scaled to keep its aspect ratio when one of the two
    // attributes is given); 0 when unknown.
    virtual HRESULT get_width(std::int32_t* width) = 0;
    virtual HRESULT get_height(std::int32_t* height) = 0;
    // A description of the image's format ("PNG Image"); "" when unknown.
    virtual HRESULT get_mimeType(std::wstring* type) = 0;

protected:
    ~IHTMLImgElement() = default;
};

struct IHTMLScriptElement : IDispatch {
    static constexpr IID iid = MakeGuid("{3050F28B-98B5-11CF-BB82-00AA00BDCE0B}");
    using Base = IDispatch;

    // The src attribute resolved against the base address; "" for a script
    // written inside the page.
    virtual HRESULT get_src(std::wstring* src) = 0;
    // The script's own text (the element's content), "" for an external
    // script with no content.
    virtual HRESULT get_text(std::wstring* text) = 0;

protected:
    ~IHTMLScriptElement() = default;
};

struct IHTMLObjectElement : IDispatch {
    static constexpr IID iid = MakeGuid("{734FC3BD-F86D-4B62-8E1B-413FB7B5AE38}");
    using Base = IDispatch;

    // The running control: one of the player controls, S_OK and null for an
    // object that is none of them.
    virtual HRESULT get_object(IDispatch** control) = 0;
    // The classid attribute as written; "" when missing.
    virtual HRESULT get_classid(std::wstring* classid) = 0;

protected:
    ~IHTMLObjectElement() = default;
};

// An <embed>: the browser runs a player's control for one of a player's
// type, as it does for an <object> of the player's classid.
struct IHTMLEmbedElement : IDispatch {
    static constexpr IID iid = MakeGuid("{332E8B4B-7996-48A2-8D86-A212BA9FAB04}");
    using Base = IDispatch;

    // The running control: one of the player controls, S_OK and null for an
    // embed of another type.
    virtual HRESULT get_object(IDispatch** control) = 0;

protected:
    ~IHTMLEmbedElement() = default;
};
