// What the loader recorded for one element of a document.
#pragma once

#include "platform/com/unknown.h"
#include "platform/html/html_document.h"

#include <cstdint>
#include <string>

namespace html {

struct ImageFacts {
    std::uint64_t byteCount = 0;
    std::wstring description;      // "PNG Image"; "" when unknown
    std::int32_t width = 0;        // intrinsic size; 0 when unknown
    std::int32_t height = 0;
};

struct ResourceState {
    SubresourceKind kind = SubresourceKind::Image;
    std::string url;
    const Node* node = nullptr;    // does not own

    bool loaded = false;           // set by a Set*Loaded/Text/Document call
    ImageFacts image;
    std::wstring cssText;
    ComPtr<HtmlDocument> frameDocument;
    bool frameReachable = false;
};

} // namespace html
