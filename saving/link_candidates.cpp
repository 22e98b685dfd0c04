/*
 * Keeps the link table as a constant array and answers lookups by scanning it row by row, with
 * exact, case-sensitive comparison.
 */
#include "saving/link_candidates.h"

namespace {

// The "*" rows keep what the rewriting has always covered: any of these
// attributes, on any element, that names a saved copy points at it.
constexpr LinkCandidate kCandidates[] = {
    {L"a", L"href", LinkKind::kAnchor},
    {L"area", L"href", LinkKind::kAnchor},
    {L"form", L"action", LinkKind::kForm},
    {L"base", L"href", LinkKind::kBase},
    {L"meta", L"charset", LinkKind::kCharset},
    {L"meta", L"content", LinkKind::kContentType},
    {L"script", L"src", LinkKind::kScript},
    {L"*", L"src", LinkKind::kResource},
    {L"*", L"href", LinkKind::kResource},
    {L"*", L"lowsrc", LinkKind::kResource},
    {L"*", L"background", LinkKind::kResource},
    {L"*", L"data", LinkKind::kResource},
    {L"param", L"value", LinkKind::kResource},
    {L"img", L"srcset", LinkKind::kSrcset},
    {L"source", L"srcset", LinkKind::kSrcset},
    {L"video", L"poster", LinkKind::kResource},
    {L"image", L"xlink:href", LinkKind::kResource},   // SVG 1.1
    {L"*", L"style", LinkKind::kStyle},
};

} // namespace

// The span views an array with static storage, so it stays valid for the whole run, as do the row
// pointers returned below.
std::span<const LinkCandidate> LinkCandidates() { return kCandidates; }

const LinkCandidate* FindLinkCandidate(std::wstring_view element, std::wstring_view attribute)
{
    const LinkCandidate* any = nullptr;
    for (const LinkCandidate& row : kCandidates) {
        if (row.attribute != attribute) continue;
        // A row naming the element wins at once: "script" with "src" gives kScript, while "img"
        // with "src" falls back to the "*" row, kResource.
        if (row.element == element) return &row;
        // Remembered rather than returned, since a row naming the element may still follow; this
        // keeps the table's order free.
        if (row.element == L"*" && !any) any = &row;
    }
    return any;
}
