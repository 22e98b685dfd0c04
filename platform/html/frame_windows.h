// The windows of a document's frames and inline frames.
#pragma once

#include "platform/html/frame_interfaces.h"
#include "platform/html/html_document.h"

namespace html {

// One window per <frame> and <iframe> of `document`, in document order.
// A window gives its frame's document only when the loader set one and
// marked it reachable, and gives its frame element in every case.
ComPtr<IHTMLFramesCollection2> MakeFrameWindows(const ComPtr<HtmlDocument>& document);

} // namespace html
