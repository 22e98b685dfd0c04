// The document's style sheets.
#pragma once

#include "platform/com/variant.h"

#include <cstdint>
#include <string>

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

    // A linked sheet's absolute address; "" for a <style> block.
    virtual HRESULT get_href(std::wstring* href) = 0;
    // The sheet's text: the block's content, or the linked sheet's text as
    // loaded ("" when it did not load).
    virtual HRESULT get_cssText(std::wstring* text) = 0;

protected:
    ~IHTMLStyleSheet() = default;
};
