// The browser's document: the page's address and title, its collections,
// and its root element.
#pragma once

#include "platform/com/dispatch.h"

#include <string>

struct IHTMLElement;
struct IHTMLElementCollection;
struct IHTMLStyleSheetsCollection;
struct IHTMLFramesCollection2;

struct IHTMLDocument2 : IDispatch {
    static constexpr IID iid = MakeGuid("{332C4425-26CB-11D0-B483-00C04FD90119}");
    using Base = IDispatch;

    // The document's address, as it was loaded.
    virtual HRESULT get_URL(std::wstring* url) = 0;
    // The text of the first <title>, whitespace stripped and collapsed; ""
    // when the page has none.
    virtual HRESULT get_title(std::wstring* title) = 0;
    // Every element, in document order.
    virtual HRESULT get_all(IHTMLElementCollection** all) = 0;
    // The <img> elements, in document order.
    virtual HRESULT get_images(IHTMLElementCollection** images) = 0;
    // The <script> elements, in document order.
    virtual HRESULT get_scripts(IHTMLElementCollection** scripts) = 0;
    // The <style> blocks and linked style sheets, in document order.
    virtual HRESULT get_styleSheets(IHTMLStyleSheetsCollection** sheets) = 0;
    // One window per <frame> and <iframe>, in document order.
    virtual HRESULT get_frames(IHTMLFramesCollection2** frames) = 0;

protected:
    ~IHTMLDocument2() = default;
};

struct IHTMLDocument3 : IDispatch {
    static constexpr IID iid = MakeGuid("{3050F485-98B5-11CF-BB82-00AA00BDCE0B}");
    using Base = IDispatch;

    // The root element (<html>); S_FALSE and null when the document has none.
    virtual HRESULT get_documentElement(IHTMLElement** root) = 0;

protected:
    ~IHTMLDocument3() = default;
};
