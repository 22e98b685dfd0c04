#include "platform/mime/find_mime.h"

#include "platform/com/text.h"
#include "platform/mime/libmagic.h"

#include <mutex>
#include <string_view>

namespace {

std::mutex gDetectorLock;

// The process's libmagic handle, loaded on first use; null when libmagic
// could not load its database.
magic_t Detector()
{
    static const mime::libmagic::Cookie cookie = [] {
        mime::libmagic::Cookie made(magic_open(MAGIC_MIME_TYPE | MAGIC_ERROR));
        if (made && magic_load(made.get(), nullptr) != 0) made.reset();
        return made;
    }();
    return cookie.get();
}

// Answers that name no format.
bool IsGeneric(std::string_view type)
{
    return type == "application/octet-stream" || type == "text/plain" ||
           type == "application/x-empty" || type.substr(0, 6) == "inode/";
}

} // namespace

HRESULT FindMimeFromData(const void* buffer, std::size_t size, std::wstring& mimeType)
{
    mimeType.clear();
    if (!buffer && size > 0) return E_INVALIDARG;
    if (size == 0) return E_FAIL;
    std::lock_guard<std::mutex> guard(gDetectorLock);
    const magic_t detector = Detector();
    if (!detector) return E_FAIL;
    const char* type = magic_buffer(detector, buffer, size);
    if (!type || IsGeneric(type)) return E_FAIL;
    mimeType = Widen(type);
    return S_OK;
}
