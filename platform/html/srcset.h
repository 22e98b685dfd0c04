// The candidates of a srcset attribute (WHATWG HTML, "parse a srcset
// attribute"): every image address a responsive image offers, so that all
// of them are loaded, saved and rewritten, and a screen of any density finds
// its own in the saved page.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace html {

// One candidate's address: the characters [begin, end) of the attribute
// value. Its descriptors (1x, 480w) follow it and are not read: a candidate
// a browser would drop for bad descriptors is still listed.
struct SrcsetCandidate {
    std::size_t begin;
    std::size_t end;
};

// The candidates of `value` in order; none for an empty or blank value.
std::vector<SrcsetCandidate> ParseSrcset(std::wstring_view value);

} // namespace html
