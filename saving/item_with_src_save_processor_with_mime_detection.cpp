#include "saving/item_with_src_save_processor_with_mime_detection.h"

#include "platform/com/text.h"
#include "platform/mime/find_mime.h"
#include "platform/registry/registry.h"
#include "saving/byte_buffer.h"
#include "saving/fetch.h"
#include "saving/file_naming.h"

namespace {

// The extension registered for `mimeType`; empty when there is none or it
// is not a terminated string.
std::string RegisteredExtension(const std::wstring& mimeType)
{
    HKEY key = nullptr;
    if (RegOpenKeyEx(HKEY_CLASSES_ROOT, "MIME\\Database\\Content Type\\" + Narrow(mimeType), KEY_READ, &key) !=
        ERROR_SUCCESS)
        return {};
    BYTE buffer[260];
    DWORD size = sizeof buffer;
    DWORD type = REG_NONE;
    std::string extension;
    if (RegQueryValueEx(key, "Extension", &type, buffer, &size) == ERROR_SUCCESS &&
        (type == REG_SZ || type == REG_EXPAND_SZ) && size > 0 && buffer[size - 1] == '\0')
        extension.assign(reinterpret_cast<const char*>(buffer), size - 1);
    RegCloseKey(key);
    return extension;
}

} // namespace

CItemWithSrcSaveProcessorWithMimeDetection::CItemWithSrcSaveProcessorWithMimeDetection(
    std::wstring expression, std::string folder)
    : CXPathNodeProcessor(std::move(expression)), folder_(std::move(folder))
{
}

void CItemWithSrcSaveProcessorWithMimeDetection::ProcessNode(ComPtr<IXMLDOMNode> node)
{
    const ComPtr<IXMLDOMElement> element = NodeAttributes::AsElement(node.get());
    std::wstring src;
    if (!NodeAttributes::Read(element.get(), L"src", src)) return;

    if (savedPaths_.Reuse(element.get(), src)) return;
    const std::string url = Narrow(src);
    CByteBuffer head;
    if (!FetchHead(url, head, kSniffBytes)) return savedPaths_.RecordFailure(src, LastFetchError());

    std::wstring mimeType;
    std::string extension;
    if (SUCCEEDED(FindMimeFromData(head.Data(), head.Size(), mimeType)))
        extension = RegisteredExtension(mimeType);

    std::string path;
    if (!MakeSavePath(url, folder_, path, extension)) return savedPaths_.RecordFailure(src, kNoFreeNameReason);
    // The head came through the download cache, so this copy transfers
    // nothing again.
    if (!FetchToFile(url, path)) return savedPaths_.RecordFailure(src, LastFetchError());
    savedPaths_.Record(element.get(), src, path);
}
