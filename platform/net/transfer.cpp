#include "platform/net/transfer.h"

#include "platform/net/credentials.h"
#include "platform/net/curl.h"
#include "platform/net/transfer_cancel.h"
#include "pagestower/version.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>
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

struct TransferQueue::MultiHandle {
    curl::Multi handle;
};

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
    response.body = BodyWriter().Finish();
    if (response.error == kCancelledReason) return std::make_shared<const CachedResponse>(std::move(response));
    DownloadCache::Instance().Store(response);
    return DownloadCache::Instance().Lookup(url);
}

// The request lines of `headers` ("Name: value" separated by line breaks).
curl::Slist HeaderList(const std::string& headers)
{
    curl::Slist list;
    for (std::size_t start = 0; start < headers.size();) {
        std::size_t end = headers.find_first_of("\r\n", start);
        if (end == std::string::npos) end = headers.size();
        if (end > start) {
            const std::string line = headers.substr(start, end - start);
            curl_slist* grown = curl_slist_append(list.get(), line.c_str());
            if (!grown) throw std::bad_alloc();
            list.release();
            list.reset(grown);
        }
        start = end + 1;
    }
    return list;
}

} // namespace

TransferQueue::TransferQueue(std::string userAgent, int maxParallel)
    : userAgent_(std::move(userAgent)), maxParallel_(maxParallel < 1 ? 1 : maxParallel)
{
}

TransferQueue::~TransferQueue()
{
    for (auto& [key, transfer] : running_)
        curl_multi_remove_handle(multi_->handle.get(), transfer->easy.get());
}

CURLM* TransferQueue::Multi()
{
    // Made with the first transfer: a queue whose addresses the download
    // cache answers (every read of the saving stage) costs no multi handle
    // and its wake-up sockets.
    if (multi_) return multi_->handle.get();
    auto multi = std::make_unique<MultiHandle>();
    multi->handle = curl::MakeMulti();
    if (!multi->handle) throw std::bad_alloc();
    // Six connections per host, as browsers open: more gain little over
    // keep-alive connections and overrun small listen backlogs (a dropped
    // connection attempt costs a second before its retry). The queue's own
    // limit bounds the total over all hosts.
    curl_multi_setopt(multi->handle.get(), CURLMOPT_MAX_HOST_CONNECTIONS, kConnectionsPerHost);
    multi_ = std::move(multi);
    return multi_->handle.get();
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
    waiting_.push_back(url);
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

void TransferQueue::Start(const std::string& url)
{
    auto transfer = std::make_unique<Transfer>();
    transfer->url = url;
    transfer->easy = curl::MakeEasy();
    if (!transfer->easy) throw std::bad_alloc();
    CURL* easy = transfer->easy.get();
    curl::ApplyCommonOptions(easy, userAgent_);
    curl::SetRequestAddress(easy, url);
    if (direct_) curl_easy_setopt(easy, CURLOPT_NOPROXY, "*");
    transfer->headers = HeaderList(headers_);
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
    CURLMcode added = curl_multi_add_handle(Multi(), easy);
    if (added != CURLM_OK) {
        Deliver(url, Failure(url, curl_multi_strerror(added)));
        return;
    }
    running_[transfer.get()] = std::move(transfer);
}

void TransferQueue::StartWaiting()
{
    while (!waiting_.empty() && static_cast<int>(running_.size()) < maxParallel_) {
        std::string url = std::move(waiting_.front());
        waiting_.pop_front();
        Start(url);
    }
}

void TransferQueue::Finish(Transfer* transfer, int codeValue)
{
    auto code = static_cast<CURLcode>(codeValue);
    CURL* easy = transfer->easy.get();
    curl_multi_remove_handle(multi_->handle.get(), easy);

    CachedResponse response;
    response.url = transfer->url;
    response.finalUrl = InfoString(easy, CURLINFO_EFFECTIVE_URL);
    response.contentType = InfoString(easy, CURLINFO_CONTENT_TYPE);
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &response.status);
    // libcurl itself reports a body shorter than its Content-Length (or a
    // chunked body cut before its last chunk) as an error, so a clean code
    // means every announced byte arrived.
    response.complete = code == CURLE_OK;
    if (!response.complete) response.error = curl::TransferError(code, transfer->sink, transfer->errorText);
    else if (!transfer->sink.writer.Flush()) {
        response.complete = false;
        response.error = std::string("the body could not be stored: ") + std::strerror(errno);
    }
    response.body = transfer->sink.writer.Finish();

    std::string url = transfer->url;
    running_.erase(transfer);
    if (response.error == kCancelledReason) {
        Deliver(url, std::make_shared<const CachedResponse>(std::move(response)));
        return;
    }
    DownloadCache::Instance().Store(std::move(response));
    Deliver(url, DownloadCache::Instance().Lookup(url));
}

void TransferQueue::CancelAll()
{
    std::vector<std::string> urls;
    for (auto& [key, transfer] : running_) {
        curl_multi_remove_handle(multi_->handle.get(), transfer->easy.get());
        urls.push_back(transfer->url);
    }
    running_.clear();
    for (std::string& url : waiting_) urls.push_back(std::move(url));
    waiting_.clear();
    for (const std::string& url : urls) Deliver(url, Failure(url, kCancelledReason));
}

void TransferQueue::ReportProgress()
{
    if (!progress_) return;
    TransferProgress progress {finished_, requested_, finishedBytes_};
    for (const auto& [key, transfer] : running_) progress.bytes += transfer->sink.writer.Size();
    progress_(progress);
}

void TransferQueue::Run()
{
    auto lastReport = std::chrono::steady_clock::now();
    for (;;) {
        while (!ready_.empty()) {
            auto [url, response] = std::move(ready_.front());
            ready_.pop_front();
            Deliver(url, response);
        }
        if (TransferCancelled()) CancelAll();
        StartWaiting();
        if (running_.empty()) {
            if (ready_.empty() && waiting_.empty()) break;
            continue;
        }

        CURLM* multi = Multi();
        int stillRunning = 0;
        curl_multi_perform(multi, &stillRunning);
        int queued = 0;
        while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
            if (message->msg != CURLMSG_DONE) continue;
            void* key = nullptr;
            curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &key);
            // Finish() may run callbacks that queue more; the message is
            // read before anything else touches the multi handle.
            CURLcode code = message->data.result;
            auto found = running_.find(key);
            if (found != running_.end()) Finish(found->second.get(), code);
        }
        const auto now = std::chrono::steady_clock::now();
        if (now - lastReport >= std::chrono::milliseconds(kPollMilliseconds)) {
            lastReport = now;
            ReportProgress();
        }
        if (!running_.empty() && ready_.empty())
            curl_multi_poll(multi, nullptr, 0, kPollMilliseconds, nullptr);
    }
    ReportProgress();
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
