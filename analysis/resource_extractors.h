// The resource analysers: one "item" per image, style sheet and script of a
// document, as the browser reports them (addresses unresolved, repeats kept).
#pragma once

#include "analysis/html_processor.h"

namespace ZoXMLInfoExtractors {

// "images": loaded images with a source; src, href, size, width, height, mime.
class CImagesExtractor : public CHTMLProcessor {
public:
    CImagesExtractor() : CHTMLProcessor(L"images") {}
    void Process(ComPtr<IHTMLDocument2> document) override;
};

// "css": every style sheet; src (empty for a style block), the CSS as text.
class CCSSExtractor : public CHTMLProcessor {
public:
    CCSSExtractor() : CHTMLProcessor(L"css") {}
    void Process(ComPtr<IHTMLDocument2> document) override;
};

// "scripts": every script element; src (empty inside the page), its text.
class CScriptsExtractor : public CHTMLProcessor {
public:
    CScriptsExtractor() : CHTMLProcessor(L"scripts") {}
    void Process(ComPtr<IHTMLDocument2> document) override;
};

} // namespace ZoXMLInfoExtractors
