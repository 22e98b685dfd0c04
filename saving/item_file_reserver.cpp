/*
 * Gives each frame address one empty file on disk and writes its path into the element. Repeated
 * addresses are answered from a map; new ones are named, created, then recorded, so a failure
 * leaves no map entry and can be retried.
 */
#include "saving/item_file_reserver.h"

#include "platform/base/text.h"
#include "platform/shell/path_functions.h"
#include "saving/file_naming.h"

#include <cerrno>
#include <cstring>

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
    // An unset alsoTaken_ is tested first, since calling an empty std::function throws.
    const NameTaken taken = [this](const std::string& candidate) {
        return (alsoTaken_ && alsoTaken_(candidate)) || shell::PathFileExists(candidate);
    };
    // With nothing else taken, menu.php gets menu.htm; another address ending in menu.asp then
    // finds that file and gets menu1.htm.
    if (!MakeSavePath(Narrow(src), folder_, path, ".htm", taken)) {
        failures_[src] = kNoFreeNameReason;
        return;
    }
    if (!CreateEmptyFile(path)) {
        failures_[src] = "cannot create " + path + ": " + std::strerror(errno);
        return;
    }
    const std::wstring reserved = Widen(path);
    savedPaths_.emplace(src, reserved);
    reservedFiles_.push_back(path);
    // Drops the reason left by an earlier failed try.
    failures_.erase(src);
    NodeAttributes::Write(element.get(), L"reservedPath", reserved);
}
