/*
 * Remembers the file recorded for an address, so that later elements naming it get the same
 * savedPath, and keeps failure reasons by address.
 */
#include "saving/saved_paths.h"

#include "platform/base/text.h"
#include "saving/node_processor.h"

bool CSavedPaths::Reuse(IXMLDOMElement* element, const std::wstring& src) const
{
    const auto known = paths_.find(Narrow(src));
    if (known == paths_.end()) return false;
    NodeAttributes::Write(element, L"savedPath", Widen(known->second));
    return true;
}

void CSavedPaths::Record(IXMLDOMElement* element, const std::wstring& src, const std::string& path)
{
    paths_.emplace(Narrow(src), path);
    failures_.erase(src);
    NodeAttributes::Write(element, L"savedPath", Widen(path));
}

void CSavedPaths::RecordFailure(const std::wstring& src, const std::string& reason)
{
    // An empty reason adds nothing and leaves an earlier one standing.
    if (!reason.empty()) failures_[src] = reason;
}

void CSavedPaths::TakeBack(IXMLDOMElement* element, const std::wstring& src, const std::string& reason)
{
    // Forgotten first, so that Reuse stops handing out the withdrawn path.
    paths_.erase(Narrow(src));
    if (element) element->removeAttribute(L"savedPath");
    RecordFailure(src, reason);
}
