// An HTML document's base address (its first <base href>) written in full,
// for a copy of the document that is read away from its own address.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace html {

// `bytes`, an HTML document in `encoding`, with the value of its first
// <base href> (outside template content) replaced by `base`, quoted, its
// "&" and '"' escaped; every other byte stays. Nothing when the document
// has no such element, when its value already reads `base`, when the
// encoding is not ASCII-compatible (UTF-16), or when the document nests
// deeper than its parse is allowed to (its bytes are then left alone).
std::optional<std::string> WithFullBaseAddress(std::string_view bytes, std::string_view encoding,
                                               std::string_view base);

} // namespace html
