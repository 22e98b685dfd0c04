#include "saving/item_with_src_save_processor.h"

#include "platform/base/text.h"
#include "saving/fetch.h"
#include "saving/file_naming.h"

#include <algorithm>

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
    bool reserved = false;
    const bool fetched = WrittenLater(node.get()) ? FetchOrReserve(url, path, reserved) : FetchToFile(url, path);
    if (!fetched) return savedPaths_.RecordFailure(src, LastFetchError());
    if (reserved) reserved_.emplace(path, url);
    savedPaths_.Record(element.get(), src, path);
}

bool CItemWithSrcSaveProcessor::WrittenLater(IXMLDOMNode* node) const
{
    if (laterGroups_.empty()) return false;
    ComPtr<IXMLDOMNode> parent;
    std::wstring group;
    if (FAILED(node->get_parentNode(parent.put())) || !parent || FAILED(parent->get_nodeName(&group))) return false;
    return std::find(laterGroups_.begin(), laterGroups_.end(), group) != laterGroups_.end();
}
