// Builds the document model's node tree from page text.
#pragma once

#include "platform/html/dom_tree.h"

#include <memory>
#include <string>
#include <string_view>

namespace html {

// Parses `page` with the HTML standard's parser (gumbo) and converts its
// output into a DomTree. Never fails; any text gives a tree with at least
// <html>, <head> and <body>. Nesting is bounded first (BoundNesting), and
// the conversion iterates, so no page can exhaust the stack or make the
// parser's work grow with the square of its size. Without `withScripts`
// the page's scripts are left out: <script> elements (HTML and SVG) and
// event handler attributes ("onclick").
std::unique_ptr<DomTree> BuildDomTree(std::wstring_view page, bool withScripts = true);
// The same from UTF-8 text, which is what the parser reads: a large page
// need not be held as wide text meanwhile.
std::unique_ptr<DomTree> BuildDomTree(std::string utf8Page, bool withScripts = true);

} // namespace html
