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

    explicit TransferQueue(std::string userAgent = BrowserUserAgent(),
                           int maxParallel = kDefaultParallel);
    ~TransferQueue();
    TransferQueue(const TransferQueue&) = delete;
    TransferQueue& operator=(const TransferQueue&) = delete;

    // With false, an address is transferred anew even when the download
    // cache holds it (the new response then replaces the stored one).
    void SetUseCache(bool useCache) { useCache_ = useCache; }

    // User name and password for the addresses `accepts` admits, sent only
    // when their server asks (HTTP authentication), never to an address
    // that a redirect leads to on another host. A stored 401 response of
    // such an address is not taken from the cache: it is asked again with
    // the credentials.
    struct Credentials {
        std::string user;
        std::string password;
        std::function<bool(const std::string& url)> accepts;
    };
    void SetCredentials(Credentials credentials) { credentials_ = std::move(credentials); }

    // Extra request lines for every transfer ("Name: value", one a line).
    void SetRequestHeaders(std::string headers) { headers_ = std::move(headers); }
    // With true, no proxy is used, whatever the environment says.
    void SetDirect(bool direct) { direct_ = direct; }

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

    // The multi handle, made on first use; raises std::bad_alloc when it
    // cannot be made.
    void* Multi();
    void StartWaiting();
    void Start(const std::string& url);
    void Finish(Transfer* transfer, int code);
    void CancelAll();
    void Deliver(const std::string& url, const std::shared_ptr<const CachedResponse>& response);
    void ReportProgress();

    bool SendsCredentialsTo(const std::string& url) const;

    std::string userAgent_;
    int maxParallel_;
    bool useCache_ = true;
    Credentials credentials_;
    std::string headers_;
    bool direct_ = false;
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
