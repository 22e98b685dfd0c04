/*
 * Registers the address of each selected anchor or form item with the link targets, together with
 * the element-name expression; items without a non-empty address are skipped.
 */
#include "saving/src_relsrc_to_src_replacer.h"

CSrcRelSrcToSrcReplacer::CSrcRelSrcToSrcReplacer(std::wstring expression, CLinksReplacer& links_,
                                                 std::wstring tagPattern_)
    : CXPathNodeProcessor(std::move(expression)), links(links_), tagPattern(std::move(tagPattern_))
{
}

void CSrcRelSrcToSrcReplacer::ProcessNode(ComPtr<IXMLDOMNode> node)
{
    auto element = NodeAttributes::AsElement(node.get());
    std::wstring src;
    if (!element || !NodeAttributes::ReadNonEmpty(element.get(), L"src", src)) return;
    links.Targets().AddPageLink(src, tagPattern);
}
