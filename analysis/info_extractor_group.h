// Runs a set of analysers over one document; writes no XML.
#pragma once

#include "analysis/info_extractor.h"

#include <set>

namespace ZoInfoExtractors {

class CInfoExtractorGroup : public CInfoExtractor {
public:
    // Runs every member over the document, in member-set order.
    void Process(ComPtr<IHTMLDocument2> document) override;
    // Adds a member; null, the group itself and a member already held are
    // ignored.
    virtual void AddExtractor(CInfoExtractor* member);

    const std::set<CInfoExtractor*>& Members() const { return members; }

protected:
    // Ordered by identity (address); the group does not own its members.
    std::set<CInfoExtractor*> members;
};

} // namespace ZoInfoExtractors
