/*
 * Runs the members one after another and moves each one's output under the group's own element
 * before the next member starts.
 */
#include "analysis/extractor_group.h"

namespace ZoXMLInfoExtractors {

void CExtractorGroup::Process(ComPtr<IHTMLDocument2> document)
{
    CHTMLProcessor::Process(document);
    for (CHTMLProcessor* member : members) {
        if (!member) continue;
        member->Process(document);
        TakeElement(*member);
    }
}

void CExtractorGroup::AddExtractor(CHTMLProcessor* member)
{
    if (member && member != this) members.insert(member);
}

} // namespace ZoXMLInfoExtractors
