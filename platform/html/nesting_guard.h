// Bounds the nesting depth of a page before it is parsed.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace html {

// The depth beyond which elements are no longer nested, as in the major
// browsers' parsers: deeper start tags become siblings of the element at
// that depth.
constexpr std::size_t kMaxNestingDepth = 512;

// The parser's cost per tag grows with the depth of the open elements, so a
// hostile page of a few megabytes of unclosed tags would take hours. This
// scans the markup's tags (skipping comments, quoted attribute values and
// the text of raw-text elements) and keeps an estimate of the open elements,
// one that errs on the deep side for the end tags pages commonly leave out.
// Where a start tag would open element number `maxDepth + 1`, it inserts the
// end tag of the innermost open element first. Text and every tag of the
// page are kept; a page within the bound comes back unchanged.
std::string BoundNesting(std::string utf8, std::size_t maxDepth = kMaxNestingDepth);

} // namespace html
