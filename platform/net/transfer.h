// Transfers of the browser layer: HTTP and HTTPS bodies fetched several at a
// time on libcurl's multi interface, each stored in the download cache.
//
// A TransferQueue is used by one thread. Add() queues an address with a
// completion callback; Run() drives every transfer, including the ones that
// callbacks add while it runs, until none is left. A queue of several
// parallel transfers spreads them over a few lanes, each a thread with its
// own multi handle (libcurl's work and the sockets' are most of a page
// load), while the callbacks run on the queue's thread. An address the download
// cache already holds is not transferred again: its stored response is
// handed to the callback. An address queued twice is transferred once and
// both callbacks get the same response.
#pragma once

#include "platform/net/download_cache.h"

#include <chrono>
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
    // What the running transfers' announced sizes (Content-Length) say is
    // still to come; it counts only with `sizesKnown`: every address asked
    // for so far has finished or announced its size.
    std::uint64_t remainingBytes = 0;
    bool sizesKnown = false;
};

class TransferQueue {
public:
    using Done = std::function<void(const std::shared_ptr<const CachedResponse>&)>;
    using Progress = std::function<void(const TransferProgress&)>;

    // At most `maxParallel` transfers run at once (a browser opens six per
    // host; on loopback more is harmless).
    static constexpr int kDefaultParallel = 12;
    static constexpr long kConnectionsPerHost = 6;
    // The most lanes a queue spreads its transfers over.
    static constexpr std::size_t kMostLanes = 3;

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
    // until nothing is left. The lanes answer this thread's cancel test
    // (transfer_cancel.h). Exceptions a callback raises propagate, and so
    // does std::bad_alloc when memory runs out during a transfer; the
    // transfers still running are then abandoned (and not stored).
    void Run();

private:
    struct Transfer;
    struct Lane;
    struct Completion;
    class LaneThreads;

    // How many lanes the queue's transfers take: one for a queue of one
    // transfer at a time, else a few, as the processors allow.
    std::size_t LaneCount() const;
    // Sets how many transfers run at once in this Run(): maxParallel_, or
    // fewer when the process may open few more descriptors (ulimit -n), so
    // that a transfer is not refused a socket and the rest of the process
    // (the save's files) keeps some.
    void FitFreeDescriptors();
    // The connections a lane keeps, idle ones too (they hold descriptors):
    // no more than it runs at once.
    long ConnectionsPerLane() const;
    Lane& LaneAt(std::size_t index);
    // Starts `url` on `lane`; a transfer libcurl refuses gives a completion.
    void Start(Lane& lane, const std::string& url, std::vector<Completion>& done);
    // Drives the lane's transfers once and collects those that ended.
    void Perform(Lane& lane, std::vector<Completion>& done);
    Completion Finish(Lane& lane, Transfer* transfer, int code);
    // Ends the lane's transfers as cancelled.
    void Cancel(Lane& lane, std::vector<Completion>& done);
    bool CancelWaiting(std::vector<Completion>& done);
    // Runs the transfers on the calling thread until none is left; with
    // `untilMore`, only until the last has ended with more than one waiting.
    void RunOnThisThread(Lane& lane, bool untilMore = false);
    void RunOnLanes(std::size_t lanes);
    // Runs the callbacks of a completion; its failure propagates.
    void Deliver(Completion& completion);
    void Deliver(const std::string& url, const std::shared_ptr<const CachedResponse>& response);
    void ReportProgress();
    // The responses the cache gave at Add(), to their callbacks.
    void DeliverReady();
    // Reports the progress when the last report is a poll interval old.
    void ReportProgressAfterAWhile(std::chrono::steady_clock::time_point& last);

    bool SendsCredentialsTo(const std::string& url) const;

    std::string userAgent_;
    int maxParallel_;
    int parallel_;   // at once in this Run(), at most maxParallel_
    bool useCache_ = true;
    Credentials credentials_;
    std::string headers_;
    bool direct_ = false;
    Progress progress_;
    std::size_t finished_ = 0;
    std::size_t requested_ = 0;
    std::uint64_t finishedBytes_ = 0;
    std::vector<std::unique_ptr<Lane>> lanes_;
    // Addresses waiting for a free slot, in the order they were added (the
    // lanes, while they run, keep their own).
    std::deque<std::string> waiting_;
    LaneThreads* threads_ = nullptr;   // while the lanes run
    // Callbacks per address not yet answered (waiting or running).
    std::map<std::string, std::vector<Done>> pending_;
    // Responses known at Add() time (from the cache), delivered by Run().
    std::deque<std::pair<std::string, std::shared_ptr<const CachedResponse>>> ready_;
};

// Fetches every address (in parallel, once each) and returns the responses
// in the order of `urls`; never null.
std::vector<std::shared_ptr<const CachedResponse>> FetchAll(const std::vector<std::string>& urls);

// One address; never null.
std::shared_ptr<const CachedResponse> Fetch(const std::string& url);

} // namespace net
