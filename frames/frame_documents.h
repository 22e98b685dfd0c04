// The documents of a document's frames, as the browser gives them.
#pragma once

#include "platform/html/document_interfaces.h"

#include <functional>

// Calls `visit` with the document of each frame of `document` (frame sets'
// frames and inline frames, one level, in order). Frames whose document
// cannot be reached (another origin, none loaded) are passed over.
void ForEachFrameDocument(IHTMLDocument2* document,
                          const std::function<void(const ComPtr<IHTMLDocument2>&)>& visit);
