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

    if (const auto known = savedPaths_.find(src); known != savedPaths_.end()) {
        NodeAttributes::Write(element.get(), L"savedPath", known->second);
        return;
    }
    const std::string url = Narrow(src);
    std::string path;
    if (!MakeSavePath(url, folder_, path, "") || !FetchToFile(url, path)) return;
    const std::wstring saved = Widen(path);
    savedPaths_.emplace(src, saved);
    NodeAttributes::Write(element.get(), L"savedPath", saved);
}
