// An analyser that visits every element of one tag name.
#pragma once

#include "analysis/html_processor.h"

namespace ZoXMLInfoExtractors {

class CTaggedExtractor : public CHTMLProcessor {
public:
    CTaggedExtractor(const std::wstring& name, const std::wstring& tagName)
        : CHTMLProcessor(name), tag(tagName) {}

    // Resets, then hands each element named `tag` to ProcessElement, in the
    // document's order. A document whose collections cannot be had leaves
    // the group element empty; an element that cannot be fetched is skipped.
    void Process(ComPtr<IHTMLDocument2> document) override;
    // Handles one element; the reference is the callee's.
    virtual void ProcessElement(ComPtr<IDispatch> element) = 0;

protected:
    ~CTaggedExtractor() = default;

    const std::wstring tag;
};

} // namespace ZoXMLInfoExtractors
