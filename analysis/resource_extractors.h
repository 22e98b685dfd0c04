// The resource analysers: one "item" per image, style sheet, imported sheet,
// script and other file of a document, as the browser reports them (repeats
// kept; addresses as the browser gives them, which frame source resolution
// makes full).
#pragma once

#include "analysis/html_processor.h"

struct IHTMLStyleSheet;

namespace ZoXMLInfoExtractors {

// "images": loaded images with a source; src, href, size, width, height, mime.
class CImagesExtractor : public CHTMLProcessor {
public:
    CImagesExtractor() : CHTMLProcessor(L"images") {}
    void Process(ComPtr<IHTMLDocument2> document) override;
};

// "css": every style sheet; src (empty for a style block), the CSS as text.
// A loaded linked sheet also gets "charset", the encoding its text was read
// from, and "base", the address it came from when a redirect moved it (what
// its own references resolve against): its saved copy is written back from
// them.
class CCSSExtractor : public CHTMLProcessor {
public:
    CCSSExtractor() : CHTMLProcessor(L"css") {}
    void Process(ComPtr<IHTMLDocument2> document) override;
};

// "cssimports": every sheet the document's sheets import, and the sheets
// those import, depth first in the order of their @import rules; each item
// as in "css" (src, charset, base, the CSS as text). The browser imports
// each address once per document, so a repeat or a loop gives one item.
class CCSSImportsExtractor : public CHTMLProcessor {
public:
    // Deeper than the browser imports: a guard, not a limit that applies.
    static constexpr int kMaxDepth = 32;

    CCSSImportsExtractor() : CHTMLProcessor(L"cssimports") {}
    void Process(ComPtr<IHTMLDocument2> document) override;

private:
    void AddImports(IHTMLStyleSheet* sheet, int depth);
};

// "resources": every other file the document loaded (IHTMLDocumentFiles:
// srcset candidates, posters, media and tracks, input images, icons and
// preloads, SVG images, object data, backgrounds, and what its sheets and
// style attributes name); src, the full address, and initiator, what named
// it ("img", "video", "track", "icon", "preload", "css"...).
class CResourcesExtractor : public CHTMLProcessor {
public:
    CResourcesExtractor() : CHTMLProcessor(L"resources") {}
    void Process(ComPtr<IHTMLDocument2> document) override;
};

// "failed": every load of the document the browser could not make
// (IHTMLLoadFailures: transfers that failed, error statuses, frames and
// imports past the browser's bounds); src, the full address, and reason,
// why it failed. The save names them, and leads their links to the web.
class CFailedLoadsExtractor : public CHTMLProcessor {
public:
    CFailedLoadsExtractor() : CHTMLProcessor(L"failed") {}
    void Process(ComPtr<IHTMLDocument2> document) override;
};

// "scripts": every script element; src (empty inside the page), its text.
class CScriptsExtractor : public CHTMLProcessor {
public:
    CScriptsExtractor() : CHTMLProcessor(L"scripts") {}
    void Process(ComPtr<IHTMLDocument2> document) override;
};

} // namespace ZoXMLInfoExtractors
