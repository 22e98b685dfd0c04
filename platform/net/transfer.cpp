#include "platform/net/transfer.h"

#include "platform/net/credentials.h"
#include "platform/net/curl.h"
#include "platform/net/transfer_cancel.h"
#include "platform/shell/file_calls.h"
#include "platform/ui/kept_thread.h"
#include "pagestower/version.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <utility>

namespace net {

const std::string& BrowserUserAgent()
{
    static const std::string agent =
        "Mozilla/5.0 (X11; Linux x86_64) Pagestower/" PAGESTOWER_VERSION;
    return agent;
}

bool IsOk(const CachedResponse& response)
{
    return response.complete && response.status >= 200 && response.status < 300;
}

struct TransferQueue::Transfer {
    std::string url;
    curl::Easy easy;
    curl::Slist headers;
    curl::BodySink sink;
    char errorText[CURL_ERROR_SIZE] = {};
};

namespace {

// How long Run() waits for the network before it looks at the cancel test
// and the progress again.
constexpr int kPollMilliseconds = 100;
// Addresses a callback adds while the lanes run go to them this many at a
// time (and the rest when the callback returns).
constexpr std::size_t kPostBatch = 16;
// Descriptors a queue leaves for the rest of the process: the files a save
// writes, the cache files of large bodies, the sanitizer's own pipe.
constexpr int kDescriptorsKept = 8;
// What one transfer may hold at once: its connection, and the pair of a
// name lookup's thread.
constexpr int kDescriptorsPerTransfer = 3;
// What a lane's multi handle holds: the pair that wakes it.
constexpr long kDescriptorsPerLane = 2;

// The multi handles of queues that are done, with the idle connections
// they hold, for the next queues' lanes (TransferOptions::keepConnections).
// Each idle connection holds a descriptor, so they are kept only while the
// process has plenty to spare (twice what a full queue needs).
class KeptMultis {
public:
    static KeptMultis& Instance()
    {
        static KeptMultis* kept = new KeptMultis;  // never destroyed: lanes may end as the program does
        return *kept;
    }
    curl::Multi Take()
    {
        std::lock_guard guard(lock_);
        if (multis_.empty()) return nullptr;
        curl::Multi multi = std::move(multis_.back());
        multis_.pop_back();
        return multi;
    }
    void Keep(curl::Multi multi)
    {
        constexpr int kSpare = 2 * (static_cast<int>(TransferQueue::kMostLanes * kDescriptorsPerLane) +
                                    TransferQueue::kDefaultParallel * kDescriptorsPerTransfer + kDescriptorsKept);
        if (!multi || !CurrentTransferOptions().keepConnections || shell::FreeDescriptorCount() < kSpare) return;
        std::lock_guard guard(lock_);
        if (multis_.size() < kMost) multis_.push_back(std::move(multi));
    }

private:
    // Two queues' lanes: a save runs one queue at a time, or a few.
    static constexpr std::size_t kMost = 2 * TransferQueue::kMostLanes;
    std::mutex lock_;
    std::vector<curl::Multi> multis_;
};

std::string InfoString(CURL* easy, CURLINFO info)
{
    char* text = nullptr;
    if (curl_easy_getinfo(easy, info, &text) != CURLE_OK || !text) return {};
    return text;
}

// A response that carries only why it failed. Kept in the cache (so that
// a second reader does not try again) unless it was a cancel.
std::shared_ptr<const CachedResponse> Failure(const std::string& url, std::string reason)
{
    CachedResponse response;
    response.url = url;
    response.error = std::move(reason);
    response.failure = TransferFailure::kOther;
    response.body = BodyWriter().Finish();
    if (response.error == kCancelledReason) return std::make_shared<const CachedResponse>(std::move(response));
    DownloadCache::Instance().Store(response);
    return DownloadCache::Instance().Lookup(url);
}

} // namespace

TransferQueue::TransferQueue(std::string userAgent, int maxParallel)
    : userAgent_(std::move(userAgent)), maxParallel_(maxParallel < 1 ? 1 : maxParallel), parallel_(maxParallel_)
{
}

// One lane: a multi handle and the transfers it runs. Used by one thread at
// a time (the queue's, or the lane's own while the lanes run).
struct TransferQueue::Lane {
    curl::Multi multi;
    std::map<void*, std::unique_ptr<Transfer>> running;
    // For the progress: the body bytes its running transfers have
    // received, what their announced sizes say is still to come, how many
    // run and whether each has announced its size.
    std::atomic<std::uint64_t> runningBytes {0};
    std::atomic<std::uint64_t> runningRemaining {0};
    std::atomic<std::size_t> runningCount {0};
    std::atomic<bool> sizesKnown {true};
};

// A transfer that ended: its response, or the exception it raised.
struct TransferQueue::Completion {
    std::string url;
    std::shared_ptr<const CachedResponse> response;
    std::exception_ptr failure;
};

// The lanes' threads while Run() lasts, and what they share with it.
class TransferQueue::LaneThreads {
public:
    LaneThreads(TransferQueue& queue, std::size_t lanes) : queue_(queue), lanes_(lanes), inboxes_(lanes)
    {
        const std::function<bool()> cancelled = CancelTestOfThisThread();
        try {
            // What waits is dealt out in turn, so that each lane's share of
            // a host's connections is busy.
            PostAll(std::exchange(queue.waiting_, {}));
            for (std::size_t i = 0; i < lanes; ++i)
                threads_.emplace_back([this, i, cancelled] {
                    const TransferCancelScope cancel(cancelled);
                    Drive(i);
                });
        } catch (...) {
            Stop();
            throw;
        }
    }
    ~LaneThreads() { Stop(); }
    LaneThreads(const LaneThreads&) = delete;
    LaneThreads& operator=(const LaneThreads&) = delete;

    // Gives each of `urls` to the next lane in turn, and wakes the lanes
    // given any: once for the lot, not once an address.
    void PostAll(std::deque<std::string> urls)
    {
        if (urls.empty()) return;
        std::vector<bool> given(lanes_, false);
        {
            std::lock_guard<std::mutex> guard(lock_);
            for (std::string& url : urls) {
                const std::size_t lane = next_++ % lanes_;
                inboxes_[lane].push_back(std::move(url));
                given[lane] = true;
            }
            ++wakeups_;
        }
        laneWake_.notify_all();
        for (std::size_t lane = 0; lane < lanes_; ++lane)
            if (given[lane]) curl_multi_wakeup(queue_.LaneAt(lane).multi.get());
    }
    // Takes back every address no lane has started.
    std::vector<std::string> TakeBackWaiting()
    {
        std::vector<std::string> urls;
        std::lock_guard<std::mutex> guard(lock_);
        for (auto& inbox : inboxes_) {
            for (std::string& url : inbox) urls.push_back(std::move(url));
            inbox.clear();
        }
        return urls;
    }
    // Waits up to `timeout` for completions and takes them.
    std::vector<Completion> Take(std::chrono::milliseconds timeout)
    {
        std::unique_lock<std::mutex> guard(lock_);
        doneWake_.wait_for(guard, timeout, [this] { return !done_.empty(); });
        return std::exchange(done_, {});
    }

private:
    // A lane's loop: starts what waits, drives its transfers and hands
    // back what ended, until the queue stops it.
    void Drive(std::size_t index)
    {
        Lane& lane = queue_.LaneAt(index);
        // The queue's parallel transfers shared out.
        const std::size_t most = (static_cast<std::size_t>(queue_.parallel_) + lanes_ - 1) / lanes_;
        std::vector<Completion> done;
        for (;;) {
            std::uint64_t seen = 0;
            {
                std::lock_guard<std::mutex> guard(lock_);
                if (stop_) break;
                seen = wakeups_;
            }
            try {
                if (TransferCancelled()) {
                    queue_.Cancel(lane, done);
                } else {
                    for (std::string url; lane.running.size() < most && TakeWaiting(index, url);)
                        queue_.Start(lane, url, done);
                    if (!lane.running.empty()) queue_.Perform(lane, done);
                }
            } catch (...) {
                done.push_back({{}, nullptr, std::current_exception()});
            }
            if (!done.empty()) {
                {
                    std::lock_guard<std::mutex> guard(lock_);
                    for (Completion& completion : done) done_.push_back(std::move(completion));
                }
                done.clear();
                doneWake_.notify_one();
            }
            if (!lane.running.empty()) {
                curl_multi_poll(lane.multi.get(), nullptr, 0, kPollMilliseconds, nullptr);
            } else {
                std::unique_lock<std::mutex> guard(lock_);
                laneWake_.wait_for(guard, std::chrono::milliseconds(kPollMilliseconds),
                                   [&] { return stop_ || wakeups_ != seen; });
            }
        }
        // Stopped with transfers still running: they are abandoned.
        for (auto& [key, transfer] : lane.running) curl_multi_remove_handle(lane.multi.get(), transfer->easy.get());
        lane.running.clear();
        lane.runningBytes = 0;
        lane.runningRemaining = 0;
        lane.runningCount = 0;
    }
    bool TakeWaiting(std::size_t index, std::string& url)
    {
        std::lock_guard<std::mutex> guard(lock_);
        std::deque<std::string>& inbox = inboxes_[index];
        if (inbox.empty()) return false;
        url = std::move(inbox.front());
        inbox.pop_front();
        return true;
    }
    void Stop()
    {
        {
            std::lock_guard<std::mutex> guard(lock_);
            stop_ = true;
        }
        laneWake_.notify_all();
        for (std::size_t i = 0; i < lanes_; ++i) curl_multi_wakeup(queue_.LaneAt(i).multi.get());
        for (KeptThread& thread : threads_)
            if (thread.joinable()) thread.join();
        threads_.clear();
    }

    TransferQueue& queue_;
    const std::size_t lanes_;
    std::vector<KeptThread> threads_;
    std::mutex lock_;
    std::vector<std::deque<std::string>> inboxes_;   // per lane, under lock_
    std::size_t next_ = 0;                           // the lane Post gives to next
    std::condition_variable laneWake_;
    std::condition_variable doneWake_;
    bool stop_ = false;
    std::uint64_t wakeups_ = 0;
    std::vector<Completion> done_;
};

TransferQueue::~TransferQueue()
{
    for (auto& lane : lanes_) {
        for (auto& [key, transfer] : lane->running) curl_multi_remove_handle(lane->multi.get(), transfer->easy.get());
        KeptMultis::Instance().Keep(std::move(lane->multi));
    }
}

std::size_t TransferQueue::LaneCount() const
{
    if (parallel_ <= 1) return 1;
    // Asked once: each asking reads a file of the kernel's, and a run asks
    // for every address it is given.
    static const std::size_t processors = std::max(1u, std::thread::hardware_concurrency());
    return std::min<std::size_t>({kMostLanes, processors, static_cast<std::size_t>(parallel_)});
}

void TransferQueue::FitFreeDescriptors()
{
    parallel_ = maxParallel_;
    // One transfer at a time, or nothing to transfer: nothing to fit.
    if (maxParallel_ <= 1 || waiting_.empty()) return;
    const int room = shell::FreeDescriptorCount() - kDescriptorsKept;
    auto needed = [this] {
        const std::size_t lanes = LaneCount();
        const std::size_t newLanes = lanes > lanes_.size() ? lanes - lanes_.size() : 0;
        return static_cast<long>(newLanes) * kDescriptorsPerLane + static_cast<long>(parallel_) * kDescriptorsPerTransfer;
    };
    while (parallel_ > 1 && needed() > room) --parallel_;
    for (auto& lane : lanes_) curl_multi_setopt(lane->multi.get(), CURLMOPT_MAXCONNECTS, ConnectionsPerLane());
}

long TransferQueue::ConnectionsPerLane() const
{
    return static_cast<long>((static_cast<std::size_t>(parallel_) + LaneCount() - 1) / LaneCount());
}

TransferQueue::Lane& TransferQueue::LaneAt(std::size_t index)
{
    while (lanes_.size() <= index) {
        auto lane = std::make_unique<Lane>();
        lane->multi = KeptMultis::Instance().Take();
        if (!lane->multi) lane->multi = curl::MakeMulti();
        if (!lane->multi) throw std::bad_alloc();
        // Six connections per host over all lanes, as browsers open: more
        // gain little over keep-alive connections and overrun small listen
        // backlogs (a dropped connection attempt costs a second before its
        // retry). The queue's own limit bounds the total over all hosts.
        const long lanes = static_cast<long>(LaneCount());
        curl_multi_setopt(lane->multi.get(), CURLMOPT_MAX_HOST_CONNECTIONS,
                          std::max(1L, (kConnectionsPerHost + lanes - 1) / lanes));
        curl_multi_setopt(lane->multi.get(), CURLMOPT_MAXCONNECTS, ConnectionsPerLane());
        lanes_.push_back(std::move(lane));
    }
    return *lanes_[index];
}

void TransferQueue::Add(const std::string& url, Done done)
{
    auto known = pending_.find(url);
    if (known != pending_.end()) {
        known->second.push_back(std::move(done));
        return;
    }
    pending_[url].push_back(std::move(done));
    ++requested_;
    auto cached = useCache_ ? DownloadCache::Instance().Lookup(url) : nullptr;
    const bool credentials = SendsCredentialsTo(url) || HasCredentials(url);
    if (cached && !(cached->status == 401 && credentials)) {
        ready_.emplace_back(url, std::move(cached));
        return;
    }
    // While the lanes run, what a callback adds goes to them in handfuls:
    // the first soon, the rest without a wakeup each.
    waiting_.push_back(url);
    if (threads_ && waiting_.size() >= kPostBatch) threads_->PostAll(std::exchange(waiting_, {}));
}

bool TransferQueue::SendsCredentialsTo(const std::string& url) const
{
    return (!credentials_.user.empty() || !credentials_.password.empty()) && credentials_.accepts
        && credentials_.accepts(url);
}

void TransferQueue::Deliver(const std::string& url,
                            const std::shared_ptr<const CachedResponse>& response)
{
    auto found = pending_.find(url);
    if (found == pending_.end()) return;
    std::vector<Done> callbacks = std::move(found->second);
    pending_.erase(found);
    ++finished_;
    if (response && response->body) finishedBytes_ += response->body->Size();
    for (Done& done : callbacks)
        if (done) done(response);
}

void TransferQueue::Start(Lane& lane, const std::string& url, std::vector<Completion>& done)
{
    auto transfer = std::make_unique<Transfer>();
    transfer->url = url;
    transfer->easy = curl::MakeEasy();
    if (!transfer->easy) throw std::bad_alloc();
    CURL* easy = transfer->easy.get();
    curl::ApplyCommonOptions(easy, userAgent_);
    curl::SetRequestAddress(easy, url);
    if (direct_) curl_easy_setopt(easy, CURLOPT_NOPROXY, "*");
    transfer->headers = curl::RequestHeaders(url, headers_);
    if (transfer->headers) curl_easy_setopt(easy, CURLOPT_HTTPHEADER, transfer->headers.get());
    curl::CollectBody(easy, &transfer->sink);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, transfer->errorText);
    curl_easy_setopt(easy, CURLOPT_PRIVATE, transfer.get());
    if (SendsCredentialsTo(url)) {
        // Any scheme the server offers, and only once it asks: libcurl
        // probes first when more than one is allowed.
        curl_easy_setopt(easy, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_ANY));
        curl_easy_setopt(easy, CURLOPT_USERNAME, credentials_.user.c_str());
        curl_easy_setopt(easy, CURLOPT_PASSWORD, credentials_.password.c_str());
        curl_easy_setopt(easy, CURLOPT_UNRESTRICTED_AUTH, 0L);
    }
    CURLMcode added = curl_multi_add_handle(lane.multi.get(), easy);
    if (added != CURLM_OK) {
        done.push_back({url, Failure(url, curl_multi_strerror(added)), nullptr});
        return;
    }
    lane.running[transfer.get()] = std::move(transfer);
}

void TransferQueue::Perform(Lane& lane, std::vector<Completion>& done)
{
    int stillRunning = 0;
    curl_multi_perform(lane.multi.get(), &stillRunning);
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(lane.multi.get(), &queued)) {
        if (message->msg != CURLMSG_DONE) continue;
        void* key = nullptr;
        curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &key);
        const CURLcode code = message->data.result;
        auto found = lane.running.find(key);
        if (found != lane.running.end()) done.push_back(Finish(lane, found->second.get(), code));
    }
    std::uint64_t bytes = 0, remaining = 0;
    bool known = true;
    for (const auto& [key, transfer] : lane.running) {
        bytes += transfer->sink.writer.Size();
        curl_off_t announced = -1, received = 0;
        curl_easy_getinfo(transfer->easy.get(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
        curl_easy_getinfo(transfer->easy.get(), CURLINFO_SIZE_DOWNLOAD_T, &received);
        if (announced < 0) known = false;
        else if (announced > received) remaining += static_cast<std::uint64_t>(announced - received);
    }
    lane.runningBytes = bytes;
    lane.runningRemaining = remaining;
    lane.runningCount = lane.running.size();
    lane.sizesKnown = known;
}

TransferQueue::Completion TransferQueue::Finish(Lane& lane, Transfer* transfer, int codeValue)
{
    auto code = static_cast<CURLcode>(codeValue);
    CURL* easy = transfer->easy.get();
    curl_multi_remove_handle(lane.multi.get(), easy);
    // The transfer goes on every way out, an exception included.
    const std::unique_ptr<Transfer> ended = std::move(lane.running.at(transfer));
    lane.running.erase(transfer);

    CachedResponse response;
    response.url = transfer->url;
    response.finalUrl = InfoString(easy, CURLINFO_EFFECTIVE_URL);
    response.contentType = InfoString(easy, CURLINFO_CONTENT_TYPE);
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &response.status);
    // libcurl itself reports a body shorter than its Content-Length (or a
    // chunked body cut before its last chunk) as an error, so a clean code
    // means every announced byte arrived.
    response.complete = code == CURLE_OK;
    if (!response.complete) {
        response.error = curl::TransferError(code, transfer->sink, transfer->errorText);
        response.failure = curl::FailureKindOf(code, transfer->sink);
        // A redirect that was not followed to its end (to a scheme refused,
        // or past the bound) is no answer of the resource's.
        if (response.status >= 300 && response.status < 400) response.status = 0;
    } else if (!transfer->sink.writer.Flush()) {
        response.complete = false;
        response.error = std::string("the body could not be stored: ") + std::strerror(errno);
        response.failure = TransferFailure::kOther;
    }
    response.body = transfer->sink.writer.Finish();

    std::string url = transfer->url;
    if (response.error == kCancelledReason)
        return {url, std::make_shared<const CachedResponse>(std::move(response)), nullptr};
    DownloadCache::Instance().Store(std::move(response));
    return {url, DownloadCache::Instance().Lookup(url), nullptr};
}

void TransferQueue::Cancel(Lane& lane, std::vector<Completion>& done)
{
    for (auto& [key, transfer] : lane.running) {
        curl_multi_remove_handle(lane.multi.get(), transfer->easy.get());
        done.push_back({transfer->url, Failure(transfer->url, kCancelledReason), nullptr});
    }
    lane.running.clear();
    lane.runningBytes = 0;
    lane.runningRemaining = 0;
    lane.runningCount = 0;
}

void TransferQueue::Deliver(Completion& completion)
{
    if (completion.failure) std::rethrow_exception(completion.failure);
    Deliver(completion.url, completion.response);
}

void TransferQueue::ReportProgress()
{
    if (!progress_) return;
    TransferProgress progress {finished_, requested_, finishedBytes_};
    std::size_t running = 0;
    bool known = true;
    for (const auto& lane : lanes_) {
        progress.bytes += lane->runningBytes;
        progress.remainingBytes += lane->runningRemaining;
        running += lane->runningCount;
        known = known && lane->sizesKnown;
    }
    // An address still waiting for its turn has announced nothing.
    progress.sizesKnown = known && finished_ + running >= requested_;
    progress_(progress);
}

// Cancels what still waits for a lane; true when something did.
bool TransferQueue::CancelWaiting(std::vector<Completion>& done)
{
    std::vector<std::string> waiting(std::make_move_iterator(waiting_.begin()), std::make_move_iterator(waiting_.end()));
    waiting_.clear();
    if (threads_)
        for (std::string& url : threads_->TakeBackWaiting()) waiting.push_back(std::move(url));
    for (const std::string& url : waiting) done.push_back({url, Failure(url, kCancelledReason), nullptr});
    return !waiting.empty();
}

void TransferQueue::DeliverReady()
{
    while (!ready_.empty()) {
        auto [url, response] = std::move(ready_.front());
        ready_.pop_front();
        Deliver(url, response);
    }
}

void TransferQueue::ReportProgressAfterAWhile(std::chrono::steady_clock::time_point& last)
{
    const auto now = std::chrono::steady_clock::now();
    if (now - last < std::chrono::milliseconds(kPollMilliseconds)) return;
    last = now;
    ReportProgress();
}

void TransferQueue::Run()
{
    // What the cache answers needs no transfer: a queue of only those (every
    // read of the saving stage) costs no multi handle and its wake-up sockets.
    DeliverReady();
    FitFreeDescriptors();
    const std::size_t lanes = LaneCount();
    if (lanes <= 1) {
        if (!waiting_.empty()) RunOnThisThread(LaneAt(0));
    } else {
        // One transfer needs no lanes: it runs here, and the lanes start
        // only for what its answer brings. Making threads waits for any
        // library being loaded meanwhile (the module is, as a page loads).
        if (waiting_.size() == 1) RunOnThisThread(LaneAt(0), true);
        if (!waiting_.empty()) RunOnLanes(lanes);
    }
    ReportProgress();
}

void TransferQueue::RunOnThisThread(Lane& lane, bool untilMore)
{
    auto lastReport = std::chrono::steady_clock::now();
    std::vector<Completion> done;
    for (;;) {
        DeliverReady();
        if (TransferCancelled()) {
            Cancel(lane, done);
            CancelWaiting(done);
        }
        while (lane.running.size() < static_cast<std::size_t>(parallel_) && !waiting_.empty()) {
            std::string url = std::move(waiting_.front());
            waiting_.pop_front();
            Start(lane, url, done);
        }
        if (!lane.running.empty()) Perform(lane, done);
        // Delivering may queue more; the list is taken first.
        for (Completion& completion : std::exchange(done, {})) Deliver(completion);
        if (lane.running.empty()) {
            if (ready_.empty() && waiting_.empty()) break;
            if (untilMore && waiting_.size() > 1) break;
            continue;
        }
        ReportProgressAfterAWhile(lastReport);
        if (ready_.empty()) curl_multi_poll(lane.multi.get(), nullptr, 0, kPollMilliseconds, nullptr);
    }
}

void TransferQueue::RunOnLanes(std::size_t lanes)
{
    for (std::size_t i = 0; i < lanes; ++i) LaneAt(i);
    LaneThreads threads(*this, lanes);
    threads_ = &threads;
    struct Detach {
        LaneThreads*& threads;
        ~Detach() { threads = nullptr; }
    } detach {threads_};
    auto lastReport = std::chrono::steady_clock::now();
    std::vector<Completion> cancelled;
    for (;;) {
        DeliverReady();
        if (pending_.empty()) break;
        // A cancel ends what waits here; the lanes end what they run.
        if (TransferCancelled() && CancelWaiting(cancelled))
            for (Completion& completion : std::exchange(cancelled, {})) Deliver(completion);
        threads.PostAll(std::exchange(waiting_, {}));
        for (Completion& completion : threads.Take(std::chrono::milliseconds(kPollMilliseconds)))
            Deliver(completion);
        ReportProgressAfterAWhile(lastReport);
    }
}

std::vector<std::shared_ptr<const CachedResponse>> FetchAll(const std::vector<std::string>& urls)
{
    std::vector<std::shared_ptr<const CachedResponse>> responses(urls.size());
    TransferQueue queue;
    for (std::size_t i = 0; i < urls.size(); ++i)
        queue.Add(urls[i], [&responses, i](const std::shared_ptr<const CachedResponse>& r) {
            responses[i] = r;
        });
    queue.Run();
    return responses;
}

std::shared_ptr<const CachedResponse> Fetch(const std::string& url)
{
    return FetchAll({url}).front();
}

} // namespace net
