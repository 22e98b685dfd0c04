// Runs a set of XML-writing analysers over one document and gathers a copy
// of each member's group element under its own.
#pragma once

#include "analysis/html_processor.h"

#include <set>

namespace ZoXMLInfoExtractors {

class CExtractorGroup : public CHTMLProcessor {
public:
    explicit CExtractorGroup(const std::wstring& name) : CHTMLProcessor(name) {}
    ~CExtractorGroup() { members.clear(); }

    // Resets, then runs each member in member-set order and imports its group
    // element: one copy per member, in that order.
    void Process(ComPtr<IHTMLDocument2> document) override;
    // Null, the group itself and a member already held are ignored.
    virtual void AddExtractor(CHTMLProcessor* member);

protected:
    // Ordered by identity (address); the group does not own its members.
    std::set<CHTMLProcessor*> members;
};

} // namespace ZoXMLInfoExtractors
