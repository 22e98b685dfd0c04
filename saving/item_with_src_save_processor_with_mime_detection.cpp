#include "saving/item_with_src_save_processor_with_mime_detection.h"

#include "platform/com/text.h"
#include "platform/mime/find_mime.h"
#include "platform/registry/registry.h"
#include "saving/byte_buffer.h"
#include "saving/fetch.h"
#include "saving/file_naming.h"

#include <algorithm>
#include <new>
#include <vector>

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

// How much of a resource its type is detected from: libmagic looks no
// further into a body, and a body up to this size is detected whole, as
// the download cache keeps it in memory.
constexpr std::size_t kDetectionBytes = 1024 * 1024;
constexpr std::size_t kReadChunk = 64 * 1024;

// Reads up to kDetectionBytes of the stream into `head`, which grows by
// what each read brings (most resources are a few kilobytes: nothing is
// allocated or cleared for bytes that never come); `chunk` is the reads'
// buffer. False on a failed read (LastFetchError says why).
bool ReadHead(CResourceStream& stream, std::vector<unsigned char>& chunk, CByteBuffer& head)
{
    chunk.resize(kReadChunk);
    while (head.Size() < kDetectionBytes) {
        std::size_t read = 0;
        if (!stream.Read(chunk.data(), std::min(chunk.size(), kDetectionBytes - head.Size()), read)) return false;
        if (read == 0) return true;
        if (!head.Append(chunk.data(), read)) throw std::bad_alloc();
    }
    return true;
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
    // The type is detected from the start of the body; the rest is copied
    // in chunks, so that a large movie is never held whole.
    CResourceStream stream(url);
    CByteBuffer head;
    if (!stream.IsOpen() || !ReadHead(stream, chunk_, head)) return savedPaths_.RecordFailure(src, LastFetchError());
    if (head.Empty()) return savedPaths_.RecordFailure(src, "the resource is empty");

    std::wstring mimeType;
    std::string extension;
    if (SUCCEEDED(FindMimeFromData(head.Data(), head.Size(), mimeType))) {
        // A page holds few types: each is looked up once a save.
        auto known = extensions_.find(mimeType);
        if (known == extensions_.end()) known = extensions_.emplace(mimeType, RegisteredExtension(mimeType)).first;
        extension = known->second;
    }

    std::string path;
    if (!MakeSavePath(url, folder_, path, extension)) return savedPaths_.RecordFailure(src, kNoFreeNameReason);
    // A full disk or a transfer cut short leaves no file, never a short copy.
    if (!StreamToNewFile(stream, head, path)) return savedPaths_.RecordFailure(src, LastFetchError());
    savedPaths_.Record(element.get(), src, path);
}
