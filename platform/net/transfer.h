// Transfers of the browser layer: HTTP and HTTPS bodies fetched several at a
// time on libcurl's multi interface, each stored in the download cache.
//
// A TransferQueue is used by one thread. Add() queues an address with a
// completion callback; Run() drives every transfer, including the ones that
// callbacks add while it runs, until none is left. An address the download
// cache already holds is not transferred again: its stored response is
// handed to the callback. An address queued twice is transferred once and
// both callbacks get the same response.
#pragma once

#include "platform/net/download_cache.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace net {

// The user agent of the browser layer's transfers (a browser-like string).
const std::string& BrowserUserAgent();

// True when the response is a whole body with a success status (2xx): what
// a browser would show.
bool IsOk(const CachedResponse& response);

// What every transfer of one queue sends, besides the options all share.
struct RequestOptions {
    std::string userAgent = BrowserUserAgent();
    std::string headers;   // extra request lines, "Name: value", one a line
    bool direct = false;   // no proxy, whatever the environment says
    bool reload = false;   // transfer even what the download cache holds
};

// How far a queue's transfers have come.
struct TransferProgress {
    std::size_t finished = 0;   // addresses answered
    std::size_t requested = 0;  // addresses added so far
    std::uint64_t bytes = 0;    // body bytes received, finished and running
};

class TransferQueue {
public:
    using Done = std::function<void(const std::shared_ptr<const CachedResponse>&)>;
    using Progress = std::function<void(const TransferProgress&)>;

    // At most `maxParallel` transfers run at once (a browser opens six per
    // host; on loopback more is harmless).
    static constexpr int kDefaultParallel = 12;
    static constexpr long kConnectionsPerHost = 6;

    explicit TransferQueue(RequestOptions options = {}, int maxParallel = kDefaultParallel);
    ~TransferQueue();
    TransferQueue(const TransferQueue&) = delete;
    TransferQueue& operator=(const TransferQueue&) = delete;

    // Queues `url`; `done` runs inside Run() once its response is known.
    // Any address is accepted: one libcurl refuses (a bad address, a scheme
    // other than http: and https:) gives an incomplete response carrying the
    // reason. May be called from a callback.
    void Add(const std::string& url, Done done);

    // Called from Run() about ten times a second while transfers run, and
    // once more when it returns.
    void SetProgress(Progress progress) { progress_ = std::move(progress); }

    // Transfers everything queued and runs the callbacks, on this thread,
    // until nothing is left. Exceptions a callback raises propagate, and so
    // does std::bad_alloc when memory runs out during a transfer; the
    // transfers still running are then abandoned (and not stored).
    void Run();

private:
    struct Transfer;

    void StartWaiting();
    void Start(const std::string& url);
    void Finish(Transfer* transfer, int code);
    void CancelAll();
    void Deliver(const std::string& url, const std::shared_ptr<const CachedResponse>& response);
    void ReportProgress();

    RequestOptions options_;
    int maxParallel_;
    Progress progress_;
    std::size_t finished_ = 0;
    std::size_t requested_ = 0;
    std::uint64_t finishedBytes_ = 0;
    struct MultiHandle;
    std::unique_ptr<MultiHandle> multi_;
    // Addresses waiting for a free slot, in the order they were added.
    std::deque<std::string> waiting_;
    // Callbacks per address not yet answered (waiting or running).
    std::map<std::string, std::vector<Done>> pending_;
    // Responses known at Add() time (from the cache), delivered by Run().
    std::deque<std::pair<std::string, std::shared_ptr<const CachedResponse>>> ready_;
    std::map<void*, std::unique_ptr<Transfer>> running_;
};

// Fetches every address (in parallel, once each) and returns the responses
// in the order of `urls`; never null.
std::vector<std::shared_ptr<const CachedResponse>> FetchAll(const std::vector<std::string>& urls);

// One address; never null.
std::shared_ptr<const CachedResponse> Fetch(const std::string& url);

} // namespace net
