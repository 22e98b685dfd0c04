// The base of the analysers fed one embedded object at a time by the
// objects analyser (the player analysers).
#pragma once

#include "analysis/xml_provider.h"

namespace ZoXMLInfoExtractors {

class CUnknownProcessor : public CXmlProvider {
public:
    explicit CUnknownProcessor(const std::wstring& name) : CXmlProvider(name) {}

    // Handles one embedded object; the reference is the callee's to let go.
    virtual void ProcessObject(ComPtr<IUnknown> object) = 0;

protected:
    ~CUnknownProcessor() = default;
};

} // namespace ZoXMLInfoExtractors
