// Include this header instead of <gumbo.h>, and only from this layer's .cpp
// files: it owns the parser's output through one deleter.
#pragma once

#include <gumbo.h>

#include <memory>
#include <string_view>

namespace html {

// One parse: the parser's output and the memory it lives in.
class GumboParse;

struct GumboParseDeleter {
    void operator()(GumboParse* parse) const;
};
using GumboParsePtr = std::unique_ptr<GumboParse, GumboParseDeleter>;

// Parses UTF-8 text as a whole HTML document; never null. The output points
// into `utf8`, which must outlive it. Raises std::bad_alloc when memory runs
// out during the parse.
//
// Parse errors are not recorded: the tree is what a browser builds, and
// keeping the errors costs memory quadratic in the nesting depth. The
// output lives in an arena that is released as a whole: gumbo's own
// destructor recurses once per nesting level, which a hostile page could
// turn into a stack overflow.
GumboParsePtr ParseHtml(std::string_view utf8);

// The document node of a parse.
const GumboNode& DocumentOf(const GumboParse& parse);

} // namespace html
