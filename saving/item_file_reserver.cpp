#include "saving/item_file_reserver.h"

#include "platform/com/text.h"
#include "saving/file_naming.h"

CItemFileReserver::CItemFileReserver(std::wstring expression, std::string folder)
    : CXPathNodeProcessor(std::move(expression)), folder_(std::move(folder))
{
}

void CItemFileReserver::ProcessNode(ComPtr<IXMLDOMNode> node)
{
    const ComPtr<IXMLDOMElement> element = NodeAttributes::AsElement(node.get());
    std::wstring src;
    if (!NodeAttributes::Read(element.get(), L"src", src)) return;

    if (const auto known = savedPaths_.find(src); known != savedPaths_.end()) {
        NodeAttributes::Write(element.get(), L"reservedPath", known->second);
        return;
    }
    std::string path;
    if (!MakeSavePath(Narrow(src), folder_, path, ".htm") || !CreateEmptyFile(path)) return;
    const std::wstring reserved = Widen(path);
    savedPaths_.emplace(src, reserved);
    NodeAttributes::Write(element.get(), L"reservedPath", reserved);
}
