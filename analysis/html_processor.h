// The base of every XML-writing analyser: an analyser that is also an XML
// provider of its own group element.
#pragma once

#include "analysis/info_extractor.h"
#include "analysis/xml_provider.h"

namespace ZoXMLInfoExtractors {

class CHTMLProcessor : public ZoInfoExtractors::CInfoExtractor, public CXmlProvider {
public:
    explicit CHTMLProcessor(const std::wstring& name) : CXmlProvider(name) {}

    // Resets the provider's document, so that it holds this run's output
    // only; every analyser's Process begins with this.
    void Process(ComPtr<IHTMLDocument2> document) override;

protected:
    ~CHTMLProcessor() = default;
};

} // namespace ZoXMLInfoExtractors
