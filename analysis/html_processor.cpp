/*
 * Starts a run by emptying the provider's document; the browser document is not used here.
 */
#include "analysis/html_processor.h"

namespace ZoXMLInfoExtractors {

void CHTMLProcessor::Process(ComPtr<IHTMLDocument2>)
{
    ResetDocument();
}

} // namespace ZoXMLInfoExtractors
