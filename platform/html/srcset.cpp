#include "platform/html/srcset.h"

#include "platform/base/text.h"

namespace html {
namespace {

// Skips a candidate's descriptors up to the comma that ends it (one inside
// parentheses does not) or the end; returns the position after.
std::size_t SkipDescriptors(std::wstring_view value, std::size_t at)
{
    bool inParens = false;
    for (; at < value.size(); ++at) {
        const wchar_t c = value[at];
        if (inParens) {
            if (c == L')') inParens = false;
        } else if (c == L'(') {
            inParens = true;
        } else if (c == L',') {
            return at + 1;
        }
    }
    return at;
}

} // namespace

std::vector<SrcsetCandidate> ParseSrcset(std::wstring_view value)
{
    std::vector<SrcsetCandidate> candidates;
    std::size_t at = 0;
    for (;;) {
        while (at < value.size() && (IsAsciiWhitespace(value[at]) || value[at] == L',')) ++at;
        if (at >= value.size()) return candidates;
        const std::size_t begin = at;
        while (at < value.size() && !IsAsciiWhitespace(value[at])) ++at;
        std::size_t end = at;
        // "a.png," ends its candidate at the comma; the commas are not the address's.
        if (value[end - 1] == L',') {
            while (end > begin && value[end - 1] == L',') --end;
        } else {
            at = SkipDescriptors(value, at);
        }
        if (end > begin) candidates.push_back({begin, end});
    }
}

} // namespace html
