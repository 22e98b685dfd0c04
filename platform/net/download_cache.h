// The download cache: every body the browser layer transferred, kept for the
// process so that the saving stage reads a resource the browser already has
// instead of transferring it again.
//
// Bodies up to 1 MiB stay in memory; a longer one moves to an anonymous cache
// file (a file of no name in the temporary folder, which goes with the
// process), so memory does not grow with the page's total size. A saver
// gives a cached body its file with SaveAs: a cache file takes the saved
// name where both lie on one file system, so each body reaches the disk
// once. The cache is shared by all threads; every call is safe to make
// concurrently.
#pragma once

#include "platform/net/locked_parts.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>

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

    enum class SaveResult { kSaved, kNotCreated, kNotWritten, kCancelled };
    // Puts the whole body in a new file at `path`: a body in a cache file
    // is given that name when `path` is on the cache's file system (the
    // file is then the cache's too: it must not be written in place
    // afterwards), else copied by the kernel; one in memory is written in
    // one go. kNotCreated when something exists at `path` or it cannot be
    // made, kNotWritten when a write fails (errno says why of both),
    // kCancelled on a cancel of the thread's transfers; on every failure no
    // file is left at `path`.
    virtual SaveResult SaveAs(const std::string& path) const = 0;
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

    // False when the cache file could not be written (disk full). Bytes
    // for a cache file may wait in memory for the next block: Flush says
    // whether every byte so far was stored.
    bool Append(const char* data, std::size_t count);
    // Writes what waits; false when the cache file cannot take it.
    bool Flush();
    std::uint64_t Size() const { return size_; }
    // Ends the body; the writer is empty afterwards. Call Flush first: a
    // body whose last block could not be written ends short.
    std::shared_ptr<const CachedBody> Finish();

private:

    // The body while it is small; once in a cache file, what waits to be
    // written there (writes go out in large blocks, not curl's chunks).
    std::string memory_;
    int fd_ = -1;
    std::uint64_t size_ = 0;
};

// Why a transfer got no whole response, by kind: the network (no answer,
// a refused or broken connection, a time-out), TLS (a peer not trusted, a
// failed handshake), or anything else (a body refused, a cancel).
enum class TransferFailure { kNone, kNetwork, kTls, kOther };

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
    TransferFailure failure = TransferFailure::kNone;  // its kind
    std::shared_ptr<const CachedBody> body;
};

// "the server answered HTTP 404": why an error status is not the resource.
std::string HttpStatusFailure(long status);

// Why `response` is not the resource a browser shows: the transfer's error
// ("the connection closed after 120 of 4000 bytes"), or HttpStatusFailure
// for an HTTP status other than 2xx; "" for a whole body with a success
// status (or with none, as file: and data: responses have).
std::string FailureOf(const CachedResponse& response);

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
    // The lanes store and the savers' workers look up at once.
    using Entries = std::unordered_map<std::string, std::shared_ptr<const CachedResponse>>;
    mutable LockedParts<Entries> entries_;
};

} // namespace net
