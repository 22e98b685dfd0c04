// What the loader recorded for one element of a document.
#pragma once

#include "platform/com/unknown.h"
#include "platform/html/html_document.h"

#include <cstdint>
#include <string>
#include <vector>

namespace html {

struct ImageFacts {
    std::uint64_t byteCount = 0;
    std::wstring description;      // "PNG Image"; "" when unknown
    std::int32_t width = 0;        // intrinsic size; 0 when unknown
    std::int32_t height = 0;
};

// No sheet: the parent of what an element, a <style> element or a style
// attribute names.
constexpr std::size_t kNoSheet = static_cast<std::size_t>(-1);

struct ResourceState {
    SubresourceKind kind = SubresourceKind::Image;
    std::string url;
    // The element that names it; null for what a sheet or style attribute
    // names. Does not own.
    const Node* node = nullptr;

    bool loaded = false;           // set by a Set*Loaded/Text/Document call
    // Why the load failed (SetFailed); "" when it loaded, is still to load,
    // or was refused without a failure (another scheme).
    std::string failure;
    ImageFacts image;
    // Style sheets: the text, what it was decoded from, where it came from
    // (after redirects), and the handles of the sheets it imports.
    StyleSheetText sheet;
    std::vector<std::size_t> imports;
    int importDepth = 0;           // 0 for a linked sheet, 1 for one it imports...
    // The record of the sheet naming it (an import, a file); kNoSheet when
    // an element names it.
    std::size_t parent = kNoSheet;
    // Where it stands in the document: its own handle for what the page
    // names, its sheet's place followed by its position in the sheet's
    // text for what a sheet names. Files are listed in this order.
    std::vector<std::uint32_t> order;
    std::string referrerEncoding;  // an imported sheet's: its importer's encoding
    ComPtr<HtmlDocument> frameDocument;
    bool frameReachable = false;
    const wchar_t* initiator = L"";   // Other: who names it (ElementFile::initiator or "css")
};

} // namespace html
