/*
 * Offers WinINet-style calls on top of the transfer queue and the download cache. A root handle
 * carries the agent and access type; opening an address with it obtains the whole response before
 * returning, so later reads only copy from the cached body. A request handle pairs that shared
 * response with a read position. Open handles sit in a locked set that is consulted before a
 * handle is dereferenced, and failure text is kept per thread.
 */
#include "platform/net/internet.h"

#include "platform/net/download_cache.h"
#include "platform/net/locked_parts.h"
#include "platform/net/transfer.h"
#include "platform/net/transfer_cancel.h"
#include "platform/net/url_functions.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <unordered_set>

// One type serves both kinds of handle, and isRoot tells which group of fields counts. A request
// keeps no link to its root, so the root may be closed first.
struct InternetHandle {
    bool isRoot = false;
    // Root handles.
    std::string agent;
    DWORD accessType = INTERNET_OPEN_TYPE_PRECONFIG;
    // Request handles.
    std::shared_ptr<const net::CachedResponse> response;
    // The next byte InternetReadFile will copy. No lock guards it, so a request handle should have
    // one reader at a time.
    std::uint64_t offset = 0;
};

namespace {

// The most a read is announced at once: a body arrives whole, so this only
// bounds the reader's chunk buffer.
constexpr std::uint64_t kMaxAnnounced = 64 * 1024;

// Most calls clear this on entry, so the text must be fetched on the same thread before the next
// call. InternetCloseHandle leaves it alone, which lets a caller clean up first and report
// afterwards.
thread_local std::string tLastError;

// The open handles. Every call checks its handle, and the savers' workers
// call at once.
using OpenHandles = std::unordered_set<const InternetHandle*>;
net::LockedParts<OpenHandles> gOpenHandles;

// Handles are heap blocks: their low bits say nothing.
std::size_t HashOf(const InternetHandle* handle)
{
    // With an alignment of 16, blocks at 0x1000 and 0x1010 give 256 and 257 instead of two values
    // with the same low bits.
    return reinterpret_cast<std::uintptr_t>(handle) / alignof(std::max_align_t);
}

HINTERNET Register(std::unique_ptr<InternetHandle> handle)
{
    // Inserted before release: if the insertion throws, the unique_ptr still frees the handle.
    gOpenHandles.With(HashOf(handle.get()), [&handle](OpenHandles& open) { open.insert(handle.get()); });
    return handle.release();
}

// Looks the pointer up by value, so a closed handle is refused without touching its memory. The
// lock covers only the lookup: a handle must not be closed while another call is using it.
bool IsOpen(HINTERNET handle)
{
    return handle && gOpenHandles.With(HashOf(handle), [handle](OpenHandles& open) { return open.count(handle) != 0; });
}

HINTERNET Request(HINTERNET handle)
{
    return IsOpen(handle) && !handle->isRoot ? handle : nullptr;
}

// Transfers `url` whole (the download cache keeps the response).
std::shared_ptr<const net::CachedResponse> Transfer(const InternetHandle& root, const std::string& url,
                                                    std::string headers, bool reload)
{
    // What the browser layer loaded is answered at once, without a queue;
    // a stored login demand goes to the queue, which may answer it anew.
    if (!reload) {
        auto cached = net::DownloadCache::Instance().Lookup(url);
        // A failed or cut response is returned too, so a second open repeats the failure without a
        // new transfer. The lookup goes by address alone; the given headers play no part in a hit.
        if (cached && cached->status != 401) return cached;
    }
    net::TransferQueue queue(root.agent, 1);
    queue.SetRequestHeaders(std::move(headers));
    queue.SetDirect(root.accessType == INTERNET_OPEN_TYPE_DIRECT);
    queue.SetUseCache(!reload);
    std::shared_ptr<const net::CachedResponse> response;
    queue.Add(url, [&response](const std::shared_ptr<const net::CachedResponse>& r) { response = r; });
    queue.Run();
    return response;
}

// A missing body counts as empty, and the comparison keeps the unsigned subtraction from wrapping.
std::uint64_t Remaining(const InternetHandle& request)
{
    const std::uint64_t size = request.response->body ? request.response->body->Size() : 0;
    return size > request.offset ? size - request.offset : 0;
}

// Decides what running out of bytes means: success for a complete response, failure with its
// reason for a cut one. The bytes that did arrive are thus readable before the error shows.
bool EndOfBody(const InternetHandle& request)
{
    if (request.response->complete) return true;
    tLastError = net::FailureOf(*request.response);
    return false;
}

} // namespace

HINTERNET InternetOpen(const std::string& agent, DWORD accessType, const char* /*proxy*/,
                       const char* /*proxyBypass*/, DWORD /*flags*/)
{
    tLastError.clear();
    if (agent.empty() ||
        (accessType != INTERNET_OPEN_TYPE_PRECONFIG && accessType != INTERNET_OPEN_TYPE_DIRECT)) {
        tLastError = "no user agent, or an unknown access type";
        return nullptr;
    }
    auto root = std::make_unique<InternetHandle>();
    root->isRoot = true;
    root->agent = agent;
    root->accessType = accessType;
    return Register(std::move(root));
}

HINTERNET InternetOpenUrl(HINTERNET root, const std::string& url, const char* headers,
                          DWORD headersLength, DWORD flags, DWORD_PTR /*context*/)
{
    tLastError.clear();
    if (!IsOpen(root) || !root->isRoot) {
        tLastError = "not an open root handle";
        return nullptr;
    }
    // The address goes out the way browsers send it: what it cannot carry
    // (blanks, quotes, non-ASCII text) percent-encoded, as the page loader
    // resolves it too, so that the cache knows it by the same text.
    std::string address = url;
    InternetCanonicalizeUrl(url, address);
    std::string extra;
    // A length of zero means the headers end at their terminating null.
    if (headers) extra = headersLength ? std::string(headers, headersLength) : std::string(headers);
    std::shared_ptr<const net::CachedResponse> response;
    // This flag wins over INTERNET_FLAG_RELOAD and never starts a transfer; even a stored 401 is
    // returned as it is.
    if (flags & INTERNET_FLAG_FROM_CACHE) {
        response = net::DownloadCache::Instance().Lookup(address);
        if (!response) {
            tLastError = "not in the download cache";
            return nullptr;
        }
    } else {
        response = Transfer(*root, address, std::move(extra), (flags & INTERNET_FLAG_RELOAD) != 0);
    }
    // No status and nothing received: there is no response to read.
    if (response->status == 0 && !response->complete) {
        tLastError = response->error.empty() ? "no response" : response->error;
        return nullptr;
    }
    auto request = std::make_unique<InternetHandle>();
    request->response = std::move(response);
    return Register(std::move(request));
}

bool InternetQueryStatusCode(HINTERNET handle, DWORD* status)
{
    tLastError.clear();
    HINTERNET request = Request(handle);
    if (!request || !status) return false;
    *status = static_cast<DWORD>(request->response->status);
    return true;
}

bool InternetQueryDataAvailable(HINTERNET handle, DWORD* available, DWORD /*flags*/, DWORD_PTR /*context*/)
{
    tLastError.clear();
    if (available) *available = 0;
    HINTERNET request = Request(handle);
    if (!request || !available) return false;
    const std::uint64_t remaining = Remaining(*request);
    // True with zero available is the normal end. Before that, a body of 150000 bytes read as
    // announced comes as 65536, 65536 and 18928.
    if (remaining == 0) return EndOfBody(*request);
    *available = static_cast<DWORD>(std::min(remaining, kMaxAnnounced));
    return true;
}

bool InternetReadFile(HINTERNET handle, void* buffer, DWORD toRead, DWORD* read)
{
    tLastError.clear();
    if (read) *read = 0;
    HINTERNET request = Request(handle);
    if (!request || !read || (!buffer && toRead > 0)) return false;
    if (net::TransferCancelled()) {
        tLastError = net::kCancelledReason;
        return false;
    }
    const std::uint64_t remaining = Remaining(*request);
    if (remaining == 0) return EndOfBody(*request);
    // The minimum is taken in 64 bits, so a remainder beyond DWORD's range is not truncated before
    // the comparison.
    const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(remaining, toRead));
    const std::size_t got = request->response->body->Read(request->offset, static_cast<char*>(buffer), count);
    // Advances by what was copied, not what was asked for, so a short read resumes at the right
    // byte.
    request->offset += got;
    *read = static_cast<DWORD>(got);
    // A request for zero bytes also gets zero, but that is no error.
    if (got == 0 && count > 0) {
        tLastError = "the cached body could not be read";
        return false;
    }
    return true;
}

bool InternetSaveBodyAs(HINTERNET handle, const std::string& path)
{
    tLastError.clear();
    HINTERNET request = Request(handle);
    if (!request || path.empty()) {
        tLastError = "not an open request, or no path";
        return false;
    }
    // A cut body is never saved, though it can be read. Saving ignores the read position and takes
    // the body from its start.
    if (!request->response->complete) return EndOfBody(*request);
    using Result = net::CachedBody::SaveResult;
    switch (request->response->body->SaveAs(path)) {
    case Result::kSaved: return true;
    case Result::kNotCreated: tLastError = "cannot create " + path + ": " + std::strerror(errno); break;
    case Result::kNotWritten: tLastError = "cannot write " + path + ": " + std::strerror(errno); break;
    case Result::kCancelled: tLastError = net::kCancelledReason; break;
    }
    return false;
}

bool InternetCloseHandle(HINTERNET handle)
{
    // Erasing decides who deletes: of two closes of one handle, only the one that removed the
    // entry goes on to free it.
    if (!handle || gOpenHandles.With(HashOf(handle), [handle](OpenHandles& open) { return open.erase(handle); }) == 0)
        return false;
    delete handle;
    return true;
}

std::string InternetLastErrorText() { return tLastError; }
