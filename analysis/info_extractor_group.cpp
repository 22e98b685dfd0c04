/*
 * Passes one document to each member in turn and leaves the results in the members, gathering
 * nothing itself.
 */
#include "analysis/info_extractor_group.h"

namespace ZoInfoExtractors {

void CInfoExtractorGroup::Process(ComPtr<IHTMLDocument2> document)
{
    for (CInfoExtractor* member : members) member->Process(document);
}

void CInfoExtractorGroup::AddExtractor(CInfoExtractor* member)
{
    if (member && member != this) members.insert(member);
}

} // namespace ZoInfoExtractors
