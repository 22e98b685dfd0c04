// The WHATWG HTML fragment serialisation algorithm (innerHTML).
#pragma once

#include "platform/html/dom_tree.h"

#include <string>

namespace html {

// The children of `node` serialised as HTML: attribute values and text
// escaped (text inside script, style, xmp, iframe, noembed, noframes and
// plaintext written raw), void elements without end tags, and the line
// break a parser drops after <pre>, <textarea> and <listing> written back.
// Iterates, so any nesting depth is safe.
std::wstring SerializeChildren(const Node& node);

// Appends `value` as the serialisation writes an attribute value, without
// its quotes: "&", U+00A0, '"', "<" and ">" as character references, so
// that between double quotes it reads back as `value`.
void AppendAttributeValue(std::wstring& out, std::wstring_view value);

} // namespace html
