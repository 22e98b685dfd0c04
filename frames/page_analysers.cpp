/*
 * Registers the page's extractors by address with the frame analyser, but hands the four player
 * analysers to the objects extractor, so they are not direct members.
 */
#include "frames/page_analysers.h"

namespace ZoXMLInfoExtractors {

CPageAnalysers::CPageAnalysers(std::int32_t frameMask) : frame(frameMask)
{
    frame.AddExtractor(&images);
    frame.AddExtractor(&css);
    frame.AddExtractor(&cssImports);
    frame.AddExtractor(&scripts);
    frame.AddExtractor(&resources);
    frame.AddExtractor(&failed);
    frame.AddExtractor(&innerHtml);
    frame.AddExtractor(&dom);
    frame.AddExtractor(&objects);
    objects.SetMembers({&flashes, &quickTime, &realPlayer, &mediaPlayer});
}

} // namespace ZoXMLInfoExtractors
