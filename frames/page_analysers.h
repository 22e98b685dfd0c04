// The frame analyser with the members a complete-page save runs over the
// page: images, style sheets and the sheets they import, scripts, the other
// files the page loads, the loads that failed, the HTML text ("dochtml" of "HTML"), the DOM dump
// and the embedded objects with their four player analysers.
// One object owns them all; the groups inside only refer to them.
#pragma once

#include "analysis/document_extractors.h"
#include "analysis/objects_extractor.h"
#include "analysis/resource_extractors.h"
#include "frames/frame_processor.h"

namespace ZoXMLInfoExtractors {

class CPageAnalysers {
public:
    // Both kinds of frames recorded unless the mask says otherwise.
    explicit CPageAnalysers(std::int32_t frameMask = CFrameProcessor::kFrames |
                                                     CFrameProcessor::kInlineFrames);
    CPageAnalysers(const CPageAnalysers&) = delete;
    CPageAnalysers& operator=(const CPageAnalysers&) = delete;

    // Runs the frame analyser over the page; its element then holds the
    // page-info tree.
    void Process(ComPtr<IHTMLDocument2> document) { frame.Process(std::move(document)); }

    CImagesExtractor images;
    CCSSExtractor css;
    CCSSImportsExtractor cssImports;
    CScriptsExtractor scripts;
    CResourcesExtractor resources;
    CFailedLoadsExtractor failed;
    CInnerHTMLExtractor innerHtml {L"dochtml", L"HTML"};
    CDomExtractor dom;
    CObjectsExtractor objects;
    CFlashesExtractor flashes;
    CQuickTimeExtractor quickTime;
    CRealPlayerExtractor realPlayer;
    CMediaPlayerExtractor mediaPlayer;
    CFrameProcessor frame;
};

} // namespace ZoXMLInfoExtractors
