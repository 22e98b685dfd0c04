// The frame analyser: the top-level analyser of a complete-page save. Run
// over a document, it runs its members, records the document's address, and
// descends into the document's frames, recording each frame's document as a
// nested "frame" element with the same members.
#pragma once

#include "analysis/extractor_group.h"

#include <cstdint>

namespace ZoXMLInfoExtractors {

class CFrameProcessor : public CExtractorGroup {
public:
    // Mask bit 0 records frames of frame sets, bit 1 inline frames.
    static constexpr std::int32_t kFrames = 1;
    static constexpr std::int32_t kInlineFrames = 2;
    // Frames nested deeper than this below the page are not visited (the
    // browser stops loading at the same depth).
    static constexpr int kMaxDepth = 16;

    explicit CFrameProcessor(std::int32_t frameMask) : CFrameProcessor(frameMask, 0) {}

    void Process(ComPtr<IHTMLDocument2> document) override;

private:
    CFrameProcessor(std::int32_t frameMask, int depth)
        : CExtractorGroup(L"frame"), mask(frameMask), depth_(depth) {}

    const std::int32_t mask;
    const int depth_;
};

} // namespace ZoXMLInfoExtractors
