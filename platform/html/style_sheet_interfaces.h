// The document's style sheets.
#pragma once

#include "platform/com/variant.h"

#include <cstdint>
#include <string>

struct IHTMLStyleSheetsCollection;

struct IHTMLStyleSheetsCollection : IDispatch {
    static constexpr IID iid = MakeGuid("{930AE7DC-D099-4AB7-82E8-2A693B6F247F}");
    using Base = IDispatch;

    virtual HRESULT get_length(std::int32_t* length) = 0;
    // The sheet (IHTMLStyleSheet, as VT_DISPATCH) at an integer position;
    // E_INVALIDARG when out of range or not an integer.
    virtual HRESULT item(VARIANT* index, VARIANT* sheet) = 0;

protected:
    ~IHTMLStyleSheetsCollection() = default;
};

struct IHTMLStyleSheet : IDispatch {
    static constexpr IID iid = MakeGuid("{3050F2E3-98B5-11CF-BB82-00AA00BDCE0B}");
    using Base = IDispatch;

    // A linked or imported sheet's absolute address; "" for a <style> block.
    virtual HRESULT get_href(std::wstring* href) = 0;
    // The sheet's text: the block's content, or the linked sheet's text as
    // loaded ("" when it did not load).
    virtual HRESULT get_cssText(std::wstring* text) = 0;
    // The sheets its @import rules load, in text order (each address once
    // per document, so a sheet imported before, or importing itself, is
    // not among them).
    virtual HRESULT get_imports(IHTMLStyleSheetsCollection** imports) = 0;
    // The layer's own, for writing a saved copy back as it was: the
    // encoding a loaded sheet was decoded from, and the address it came
    // from after redirects (what its references resolve against); "" for a
    // <style> block and a sheet that did not load.
    virtual HRESULT get_charset(std::wstring* charset) = 0;
    virtual HRESULT get_responseUrl(std::wstring* url) = 0;

protected:
    ~IHTMLStyleSheet() = default;
};
