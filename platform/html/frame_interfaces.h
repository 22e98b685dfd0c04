// Frames: the windows of a document's frames and inline frames, and the
// elements that hold them.
#pragma once

#include "platform/com/variant.h"

#include <cstdint>
#include <string>

struct IHTMLDocument2;

struct IHTMLFramesCollection2 : IDispatch {
    static constexpr IID iid = MakeGuid("{AF23F8BF-6095-4BF6-BDF3-428A5E943AAE}");
    using Base = IDispatch;

    virtual HRESULT get_length(std::int32_t* length) = 0;
    // The window (IHTMLWindow2, as VT_DISPATCH) of the frame at an integer
    // position; E_INVALIDARG when out of range or not an integer.
    virtual HRESULT item(VARIANT* index, VARIANT* window) = 0;

protected:
    ~IHTMLFramesCollection2() = default;
};

struct IHTMLWindow2 : IDispatch {
    static constexpr IID iid = MakeGuid("{A353F18A-BAD0-4E63-BF83-F725AD44D797}");
    using Base = IDispatch;

    // The frame's document. E_ACCESSDENIED and null when it may not be
    // reached (another origin) or the frame has none.
    virtual HRESULT get_document(IHTMLDocument2** document) = 0;

protected:
    ~IHTMLWindow2() = default;
};

struct IHTMLFrameBase;

struct IHTMLWindow4 : IDispatch {
    static constexpr IID iid = MakeGuid("{C96581DD-37EF-4B40-8F44-7FE0D3678FFA}");
    using Base = IDispatch;

    // The <frame> or <iframe> element that holds the window.
    virtual HRESULT get_frameElement(IHTMLFrameBase** frame) = 0;

protected:
    ~IHTMLWindow4() = default;
};

struct IHTMLFrameBase : IDispatch {
    static constexpr IID iid = MakeGuid("{AB3D266E-2DA8-46F5-83A4-2C4687B382C7}");
    using Base = IDispatch;

    // The src attribute as written in the page (a relative address stays
    // relative); "" when missing.
    virtual HRESULT get_src(std::wstring* src) = 0;

protected:
    ~IHTMLFrameBase() = default;
};

// Answered by <iframe> elements only; it tells an inline frame from a
// frame of a frame set.
struct IHTMLIFrameElement : IDispatch {
    static constexpr IID iid = MakeGuid("{BB4E19AD-6817-4855-9327-84484CAC414B}");
    using Base = IDispatch;

protected:
    ~IHTMLIFrameElement() = default;
};
