#include "saving/item_with_src_save_processor.h"

#include "platform/com/text.h"
#include "saving/fetch.h"
#include "saving/file_naming.h"

CItemWithSrcSaveProcessor::CItemWithSrcSaveProcessor(std::wstring expression, std::string folder)
    : CXPathNodeProcessor(std::move(expression)), folder_(std::move(folder))
{
}

void CItemWithSrcSaveProcessor::ProcessNode(ComPtr<IXMLDOMNode> node)
{
    const ComPtr<IXMLDOMElement> element = NodeAttributes::AsElement(node.get());
    std::wstring src;
    if (!NodeAttributes::Read(element.get(), L"src", src)) return;

    if (savedPaths_.Reuse(element.get(), src)) return;
    const std::string url = Narrow(src);
    std::string path;
    if (!MakeSavePath(url, folder_, path, "")) return savedPaths_.RecordFailure(src, kNoFreeNameReason);
    if (!FetchToFile(url, path)) return savedPaths_.RecordFailure(src, LastFetchError());
    savedPaths_.Record(element.get(), src, path);
}
