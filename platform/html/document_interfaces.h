// The browser's document: the page's address and title, its collections,
// and its root element.
#pragma once

#include "platform/com/dispatch.h"

#include <cstdint>
#include <string>

struct IHTMLDOMNode;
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

struct IHTMLDocument5 : IDispatch {
    static constexpr IID iid = MakeGuid("{6B0C5A41-3E1F-4D2B-9A57-1C8E0F4D2A93}");
    using Base = IDispatch;

    // The document type node (it also answers IDOMDocumentType); S_FALSE
    // and null when the page has no <!DOCTYPE>.
    virtual HRESULT get_doctype(IHTMLDOMNode** doctype) = 0;

protected:
    ~IHTMLDocument5() = default;
};

// A document type declaration: <!DOCTYPE name PUBLIC "publicId" "systemId">.
struct IDOMDocumentType : IDispatch {
    static constexpr IID iid = MakeGuid("{0D6E2B77-58C4-4E0A-B1F3-7A29C6D48E15}");
    using Base = IDispatch;

    // The name as the parser read it, lower case ("html").
    virtual HRESULT get_name(std::wstring* name) = 0;
    // The public and system identifiers; "" when the declaration names none.
    virtual HRESULT get_publicId(std::wstring* id) = 0;
    virtual HRESULT get_systemId(std::wstring* id) = 0;

protected:
    ~IDOMDocumentType() = default;
};

// The other files the document loaded: what its elements name beyond its
// images, sheets, scripts, frames and player movies (srcset candidates,
// posters, media, tracks, input images, icons, preloads, SVG images, object
// data, backgrounds), what its style sheets and style attributes name, and
// the frames that show a file of another kind than HTML (a PDF, an image).
// One entry per address, in document order (what a sheet names where the
// sheet stands), whatever order the loads ended in; only the files that
// loaded. Imported sheets are not among them: they are their sheets'
// imports (IHTMLStyleSheet::get_imports).
struct IHTMLDocumentFiles : IDispatch {
    static constexpr IID iid = MakeGuid("{5B0E5C8E-3A7F-4C1D-9E2B-6F4A8D1C0B37}");
    using Base = IDispatch;

    virtual HRESULT get_fileCount(std::int32_t* count) = 0;
    // The absolute address of file `index` (without a fragment) and what
    // loaded it: the element's
    // name ("img", "video", "object", "image" for SVG, "frame", "iframe"),
    // "icon" or "preload" for a <link>, "css" for a style sheet or style
    // attribute.
    // E_INVALIDARG when `index` is out of range.
    virtual HRESULT getFile(std::int32_t index, std::wstring* url, std::wstring* initiator) = 0;

protected:
    ~IHTMLDocumentFiles() = default;
};

// What the browser tried to load for the document and could not, with why:
// the images, sheets (imported ones too), scripts, frames and other files
// whose transfer failed or whose server answered an error status, and the
// frames and imports a bound of the browser left out. The page's user sees
// a broken image there, a sheet that does not apply, an empty frame. One
// entry per address, in document order. An address of a scheme the browser
// does not load (javascript:, a local file named by a page from the web)
// is not among them: nothing failed there.
struct IHTMLLoadFailures : IDispatch {
    static constexpr IID iid = MakeGuid("{8D3F1A62-4C0E-4B7A-9E55-2A61C7F0B3D4}");
    using Base = IDispatch;

    virtual HRESULT get_failureCount(std::int32_t* count) = 0;
    // The absolute address of failure `index` (without a fragment) and why
    // it failed ("the server answered HTTP 404", "the connection closed
    // after 120 of 4000 bytes"). E_INVALIDARG when `index` is out of range.
    virtual HRESULT getFailure(std::int32_t index, std::wstring* url, std::wstring* reason) = 0;

protected:
    ~IHTMLLoadFailures() = default;
};
