// Include this header instead of <gumbo.h>, and only from this layer's .cpp
// files: it owns the parser's output through one deleter.
#pragma once

#include <gumbo.h>

#include <memory>
#include <string_view>

namespace html {

struct GumboOutputDeleter {
    void operator()(GumboOutput* output) const;
};
using GumboOutputPtr = std::unique_ptr<GumboOutput, GumboOutputDeleter>;

// Parses UTF-8 text as a whole HTML document. Parse errors are not
// recorded: the tree is what a browser builds, and keeping the errors costs
// memory quadratic in the nesting depth.
GumboOutputPtr ParseHtml(std::string_view utf8);

} // namespace html
