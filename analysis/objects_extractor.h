// The embedded-object analysers: the movies of the player controls a
// document embeds, found through the document as an OLE container.
#pragma once

#include "analysis/html_processor.h"
#include "analysis/unknown_processor.h"

#include <set>

namespace ZoXMLInfoExtractors {

// "objects": offers every embedded object to each member and gathers the
// members' groups ("flashes", "qts", "rps", "mps"). Without an enumeration
// of embedded objects, "objects" stays empty.
class CObjectsExtractor : public CHTMLProcessor {
public:
    CObjectsExtractor() : CHTMLProcessor(L"objects") {}
    void Process(ComPtr<IHTMLDocument2> document) override;
    // Replaces the member set (the members are shared, not owned).
    void SetMembers(const std::set<CUnknownProcessor*>& set) { members = set; }

private:
    // Ordered by identity (address); not owned.
    std::set<CUnknownProcessor*> members;
};

// One "item" with "src" per embedded object that answers the player's
// control interface. A failing address read of the Flash, QuickTime and
// Media Player controls raises _com_error; the RealPlayer's is not examined.
class CFlashesExtractor : public CUnknownProcessor {
public:
    CFlashesExtractor() : CUnknownProcessor(L"flashes") {}
    void ProcessObject(ComPtr<IUnknown> object) override;
};

class CQuickTimeExtractor : public CUnknownProcessor {
public:
    CQuickTimeExtractor() : CUnknownProcessor(L"qts") {}
    void ProcessObject(ComPtr<IUnknown> object) override;
};

class CRealPlayerExtractor : public CUnknownProcessor {
public:
    CRealPlayerExtractor() : CUnknownProcessor(L"rps") {}
    void ProcessObject(ComPtr<IUnknown> object) override;
};

class CMediaPlayerExtractor : public CUnknownProcessor {
public:
    CMediaPlayerExtractor() : CUnknownProcessor(L"mps") {}
    void ProcessObject(ComPtr<IUnknown> object) override;
};

} // namespace ZoXMLInfoExtractors
