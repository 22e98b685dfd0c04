// The download cache: every body the browser layer transferred, kept for the
// process so that the saving stage reads a resource the browser already has
// instead of transferring it again.
//
// Bodies up to 1 MiB stay in memory; a longer one moves to an anonymous cache
// file (created and unlinked at once, so it goes with the process), so memory
// does not grow with the page's total size. The cache is shared by all
// threads; every call is safe to make concurrently.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace net {

// A response body, immutable once finished.
class CachedBody {
public:
    virtual ~CachedBody() = default;
    virtual std::uint64_t Size() const = 0;
    // Copies up to `count` bytes from `offset` into `out`; returns how many.
    virtual std::size_t Read(std::uint64_t offset, char* out, std::size_t count) const = 0;
    // The whole body; meant for bodies the caller is about to hold anyway.
    std::string ReadAll() const;
};

// Collects a body as it arrives, in memory first and in a cache file once it
// passes the threshold.
class BodyWriter {
public:
    static constexpr std::size_t kMemoryLimit = 1024 * 1024;

    BodyWriter();
    ~BodyWriter();
    BodyWriter(const BodyWriter&) = delete;
    BodyWriter& operator=(const BodyWriter&) = delete;

    // False when the cache file could not be written (disk full).
    bool Append(const char* data, std::size_t count);
    std::uint64_t Size() const { return size_; }
    // Ends the body; the writer is empty afterwards.
    std::shared_ptr<const CachedBody> Finish();

private:
    std::string memory_;
    int fd_ = -1;
    std::uint64_t size_ = 0;
};

struct CachedResponse {
    std::string url;          // the address as requested
    std::string finalUrl;     // the address after redirects
    long status = 0;          // HTTP status; 0 for schemes without one
    std::string contentType;  // the Content-Type header, as sent
    // The transfer ended without a transport error and with every byte it
    // announced (Content-Length); a failed or cut transfer is kept too, so
    // that a second reader does not try again, but is not complete.
    bool complete = false;
    std::string error;        // the transport error's text when not complete
    std::shared_ptr<const CachedBody> body;
};

class DownloadCache {
public:
    // The process's cache.
    static DownloadCache& Instance();

    // The response stored for `url` (as requested, or as redirected to);
    // null when none.
    std::shared_ptr<const CachedResponse> Lookup(const std::string& url) const;
    // Stores a response under its url and finalUrl, replacing older ones.
    void Store(CachedResponse response);
    // Forgets everything (tests; a new page load in the same process keeps it).
    void Clear();

private:
    mutable std::mutex lock_;
    std::map<std::string, std::shared_ptr<const CachedResponse>> entries_;
};

} // namespace net
