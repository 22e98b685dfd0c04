// Address resolution for the document model: RFC 3986 with the repairs a
// browser makes to addresses written in pages, on the net layer.
#pragma once

#include <string>
#include <string_view>

namespace html {

// Resolves `reference` as written in a page against the absolute address
// `base`, with the net layer's combination and canonical form (platform/net
// url_functions.h, no flags): leading and trailing blanks dropped, tabs and
// line breaks removed, characters an address cannot hold (spaces, non-ASCII
// text as UTF-8, quotes, a lone '%') percent-encoded, and escapes that
// delimit ("%2F", "%3F", "%23") kept; user information ("user:password@")
// is dropped. The result is the address the page loads from. Returns ""
// when `reference` is blank or either address cannot be read.
std::string ResolveAddress(const std::string& base, std::wstring_view reference);

} // namespace html
