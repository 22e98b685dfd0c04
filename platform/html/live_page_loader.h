// The live engine: the page as Chromium shows it after its scripts ran.
//
// 1. Headless Chromium starts with a fresh profile of its own (a temporary
//    folder, removed afterwards, which holds its home too: it writes
//    nothing elsewhere, and the user's profile is never read), driven over
//    the DevTools pipe (devtools_pipe.h). The page opens in a browser
//    context of its own, which keeps its cookies in memory. What the user
//    adds to every request (cookies, request lines, user agent, referer,
//    certificates) is given to it as live_request_settings.h tells. Frames
//    of other sites, which Chromium runs as targets of their own, are
//    attached as they appear.
// 2. The page is navigated to; the load waits for its load event and for
//    the network to go quiet (no request running for half a second), then
//    gives the page a viewport as tall as the document (scrolling where it
//    is taller still) so that lazy images and IntersectionObserver loaders
//    fetch, waits for document.fonts.ready and for quiet again. A page that
//    does not get there within the settle bound is taken as it stands
//    (LoadOptions::notice hears it).
// 3. Every response body of a style sheet, script, image, font or other
//    file is read as it arrives (the Fetch domain holds each until read)
//    and goes into the download cache with its status, type and addresses,
//    so nothing is fetched twice. Media, and bodies over 64 MiB, are left
//    to the transfers.
// 4. Each frame's DOM is serialised by the serialiser script
//    (dom_serializer.js) in a world of its own: doctype, shadow roots, form
//    state, canvases, script-made rules and fonts; each frame element names
//    its document's address (a frame without one of its own, such as a
//    script-built about:blank frame, is given one beside its parent).
// 5. Chromium ends. Each serialisation is parsed into an HtmlDocument at its
//    address and put in the cache as that address's body; what the
//    documents list is then loaded as the built-in engine loads it
//    (LoadDocumentFiles): from the cache, the rest by the transfers.
//
// Along the way JavaScript dialogs are dismissed, popups closed, and the
// credentials of the page's origin (net/credentials.h, LoadOptions::user)
// given to that origin's servers only. A navigation that turns into a
// download, or a page that is no HTML, is loaded by the built-in engine.
// The browser's process group is killed on every way out; a cancel of the
// calling thread's transfers ends it within a tenth of a second.
#pragma once

#include "platform/html/html_document.h"
#include "platform/html/page_loader.h"

#include <string>

namespace html {

// The Chromium the live engine runs: $PAGESTOWER_CHROMIUM when set, else
// "chromium" on PATH; "" when that names no executable file.
std::string ChromiumProgram();

// Loads `url` (an absolute http:, https: or file: address without
// credentials) as above. Raises PageLoadError when the page cannot be had
// (as LoadPage) or Chromium is missing, fails to start, crashes, hangs or
// its page's renderer crashes; LoadCancelled on a cancel.
ComPtr<HtmlDocument> LoadLivePage(const std::string& url, const LoadOptions& options);

} // namespace html
