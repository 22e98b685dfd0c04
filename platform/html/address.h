// Address resolution for the document model (RFC 3986 on Boost.URL, with the
// repairs a browser makes to addresses written in pages).
#pragma once

#include <string>
#include <string_view>

namespace html {

// Resolves `reference` as written in a page against the absolute address
// `base`. Leading and trailing spaces are dropped, tabs and line breaks
// removed, and characters an address cannot hold (spaces, non-ASCII text,
// quotes, a lone '%') are percent-encoded in UTF-8 first; user information
// ("user:password@") is dropped from the result. Returns "" when
// `reference` is empty or either address cannot be parsed.
std::string ResolveAddress(const std::string& base, std::wstring_view reference);

} // namespace html
