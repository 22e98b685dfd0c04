// The documents of a page whose frames a browser has serialised
// (dom_serializer.js): headless Chromium of the live engine, or the user's
// own browser, whose extension hands its tab over. Each serialisation is
// what the browser layer read for its address: it goes into the download
// cache as that address's body and is parsed into an HtmlDocument there;
// the files the documents list are then loaded as the built-in engine
// loads them (LoadDocumentFiles), from the cache, the rest by the
// transfers.
#pragma once

#include "platform/html/html_document.h"
#include "platform/html/page_loader.h"

#include <string>
#include <vector>

namespace html {

// One frame's document as the browser serialised it.
struct SerialisedFrame {
    // The document's address; every frame has one of its own, and the
    // serialisations of its parent name it in the frame element's src.
    std::string address;
    std::string html;
    // The encoding the browser read the document in (the environment of
    // its sheets).
    std::string characterSet;
};

// The page's document, made from `frames`, one of which is at
// `pageAddress`; a frame element whose address is that of a serialised
// frame gets its document, the first such element only. Raises
// PageLoadError when a serialisation cannot be stored or none is at
// `pageAddress`, LoadCancelled when a cancel stops the loading of files.
ComPtr<HtmlDocument> MakeFrameDocuments(std::vector<SerialisedFrame> frames, const std::string& pageAddress,
                                        const LoadOptions& options);

} // namespace html
