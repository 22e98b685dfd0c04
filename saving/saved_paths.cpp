#include "saving/saved_paths.h"

#include "platform/base/text.h"
#include "saving/node_processor.h"

bool CSavedPaths::Reuse(IXMLDOMElement* element, const std::wstring& src) const
{
    const auto known = paths_.find(src);
    if (known == paths_.end()) return false;
    NodeAttributes::Write(element, L"savedPath", known->second);
    return true;
}

void CSavedPaths::Record(IXMLDOMElement* element, const std::wstring& src, const std::string& path)
{
    const std::wstring saved = Widen(path);
    paths_.emplace(src, saved);
    failures_.erase(src);
    NodeAttributes::Write(element, L"savedPath", saved);
}

void CSavedPaths::RecordFailure(const std::wstring& src, const std::string& reason)
{
    if (!reason.empty()) failures_[src] = reason;
}

void CSavedPaths::TakeBack(IXMLDOMElement* element, const std::wstring& src, const std::string& reason)
{
    paths_.erase(src);
    if (element) element->removeAttribute(L"savedPath");
    RecordFailure(src, reason);
}
