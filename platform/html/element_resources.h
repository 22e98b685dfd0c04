// The files an element loads besides the ones of the document's main
// collections (<img src>, linked sheets, scripts, frames, player movies):
// every srcset candidate of <img> and of a <picture>'s <source>, posters,
// the sources of <video> and <audio>, tracks, <input type=image>, icons and
// preloads, SVG <image>, an <object>'s data when it runs no player, and the
// background attribute of <body> and tables.
#pragma once

#include "platform/html/dom_tree.h"

#include <string>
#include <vector>

namespace html {

struct ElementFile {
    std::wstring address;     // as written in the attribute (one srcset candidate)
    // Which kind of element loads it, as the page-info reports it: the
    // element's name ("img", "video", "track", "input", "object", "body",
    // "image" for SVG), "icon" and "preload" for the two kinds of <link>.
    const wchar_t* initiator;
};

// The files `element` names, in attribute order; empty addresses left out.
std::vector<ElementFile> ElementFiles(const Node& element);

} // namespace html
