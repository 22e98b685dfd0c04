/*
 * Saves one resource per distinct address as the nodes arrive. Each node is answered from an
 * earlier copy or goes through naming, fetching and recording, where the parent element's name
 * decides both the extension and whether the body is written now or later.
 */
#include "saving/item_with_src_save_processor.h"

#include "platform/base/text.h"
#include "saving/fetch.h"
#include "saving/file_naming.h"

#include <algorithm>

namespace {

// The name of the group an item stands in ("css"); "" when it has none.
std::wstring GroupOf(IXMLDOMNode* node)
{
    ComPtr<IXMLDOMNode> parent;
    std::wstring group;
    if (FAILED(node->get_parentNode(parent.put())) || !parent || FAILED(parent->get_nodeName(&group))) return {};
    return group;
}

} // namespace

CItemWithSrcSaveProcessor::CItemWithSrcSaveProcessor(std::wstring expression, std::string folder)
    : CXPathNodeProcessor(std::move(expression)), folder_(std::move(folder))
{
}

void CItemWithSrcSaveProcessor::ProcessNode(ComPtr<IXMLDOMNode> node)
{
    const ComPtr<IXMLDOMElement> element = NodeAttributes::AsElement(node.get());
    std::wstring src;
    if (!NodeAttributes::Read(element.get(), L"src", src)) return;

    // Must come before naming: a repeated address would otherwise find its own copy's name taken
    // and be saved again under a numbered one.
    if (savedPaths_.Reuse(element.get(), src)) return;
    const std::string url = Narrow(src);
    const std::wstring group = GroupOf(node.get());
    auto among = [&group](const std::vector<std::wstring>& groups) {
        return std::find(groups.begin(), groups.end(), group) != groups.end();
    };
    std::string path;
    // An empty extension keeps the address's own.
    if (!MakeSavePath(url, folder_, path, among(extensionGroups_) ? extension_ : ""))
        return savedPaths_.RecordFailure(src, kNoFreeNameReason);
    bool reserved = false;
    const bool fetched = among(laterGroups_) ? FetchOrReserve(url, path, reserved) : FetchToFile(url, path);
    if (!fetched) return savedPaths_.RecordFailure(src, LastFetchError());
    // Only files actually left empty are listed; their path is recorded as saved all the same.
    if (reserved) reserved_.emplace(path, url);
    savedPaths_.Record(element.get(), src, path);
}
