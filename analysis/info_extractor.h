// The interface of every analyser: run over one browser document.
#pragma once

#include "platform/html/document_interfaces.h"

namespace ZoInfoExtractors {

class CInfoExtractor {
public:
    // Runs the analyser over `document`; the analyser holds the reference for
    // the call and lets it go at the end. The result stays in the analyser.
    virtual void Process(ComPtr<IHTMLDocument2> document) = 0;

protected:
    CInfoExtractor() = default;
    // Analysers are destroyed through their own type, never through this one.
    ~CInfoExtractor() = default;
};

} // namespace ZoInfoExtractors
