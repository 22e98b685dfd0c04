/*
 * Asks the document's collection of all elements for those of one tag and hands them one by one to
 * the derived class's ProcessElement. The reset comes first, so output added there lands in a
 * fresh group element.
 */
#include "analysis/tagged_extractor.h"

#include "platform/html/element_interfaces.h"

namespace ZoXMLInfoExtractors {

void CTaggedExtractor::Process(ComPtr<IHTMLDocument2> document)
{
    CHTMLProcessor::Process(document);
    if (!document) return;
    ComPtr<IHTMLElementCollection> all;
    if (FAILED(document->get_all(all.put())) || !all) return;
    ComPtr<IDispatch> tagged;
    if (FAILED(all->tags(VARIANT(tag), tagged.put()))) return;
    auto elements = QueryInterfaceAs<IHTMLElementCollection>(tagged);
    if (!elements) return;
    std::int32_t length = 0;
    elements->get_length(&length);
    for (std::int32_t i = 0; i < length; ++i) {
        ComPtr<IDispatch> element;
        // The second argument stays 0; the first one alone selects the element.
        if (FAILED(elements->item(VARIANT(i), VARIANT(std::int32_t {0}), element.put())) || !element)
            continue;
        ProcessElement(element);
    }
}

} // namespace ZoXMLInfoExtractors
