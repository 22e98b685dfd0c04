#include "platform/mime/find_mime.h"

#include "platform/base/text.h"
#include "platform/mime/libmagic.h"

#include <mutex>
#include <string_view>
#include <vector>

namespace {

// Loaded libmagic handles. A handle serves one thread at a time, and
// detection runs on several threads at once (the savers' workers): each
// takes a handle for a call and gives it back, so no more are ever loaded
// than have been in use together.
class DetectorPool {
public:
    // A handle for the caller alone; null when libmagic cannot load its
    // database (which is then not tried again).
    mime::libmagic::Cookie Take()
    {
        {
            std::lock_guard<std::mutex> guard(lock_);
            if (unavailable_) return nullptr;
            if (!idle_.empty()) {
                mime::libmagic::Cookie cookie = std::move(idle_.back());
                idle_.pop_back();
                return cookie;
            }
        }
        mime::libmagic::Cookie made(magic_open(MAGIC_MIME_TYPE | MAGIC_ERROR));
        if (made && magic_load(made.get(), nullptr) != 0) made.reset();
        if (!made) {
            std::lock_guard<std::mutex> guard(lock_);
            unavailable_ = true;
        }
        return made;
    }
    void Give(mime::libmagic::Cookie cookie)
    {
        std::lock_guard<std::mutex> guard(lock_);
        idle_.push_back(std::move(cookie));
    }

private:
    std::mutex lock_;
    std::vector<mime::libmagic::Cookie> idle_;
    bool unavailable_ = false;
};

DetectorPool& Detectors()
{
    static DetectorPool pool;
    return pool;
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
    mime::libmagic::Cookie detector = Detectors().Take();
    if (!detector) return E_FAIL;
    // The answer lives in the handle until its next call: read it first.
    const char* type = magic_buffer(detector.get(), buffer, size);
    const bool found = type && !IsGeneric(type);
    if (found) mimeType = Widen(type);
    Detectors().Give(std::move(detector));
    return found ? S_OK : E_FAIL;
}
