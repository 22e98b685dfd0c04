#include "platform/net/curl.h"

#include "platform/base/text.h"
#include "platform/net/content_limits.h"
#include "platform/net/credentials.h"
#include "platform/net/transfer_cancel.h"
#include "platform/net/url_functions.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

namespace net {

namespace {

std::string FromEnvironment(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

TransferOptions StartingOptions()
{
    TransferOptions options;
    options.caFile = FromEnvironment("SSL_CERT_FILE");
    options.caFolder = FromEnvironment("SSL_CERT_DIR");
    return options;
}

} // namespace

TransferOptions& CurrentTransferOptions()
{
    static TransferOptions options = StartingOptions();
    return options;
}

namespace curl {
namespace {

// libcurl's allocations that failed, over the process. libcurl gives
// CURLE_OUT_OF_MEMORY both when memory runs out and when it refuses an
// answer it will not hold (a header line past its 100 KB bound): only a
// failed allocation is memory running out.
std::atomic<std::uint64_t> gFailedAllocations {0};

void* Counted(void* block, std::size_t size)
{
    if (!block && size > 0) ++gFailedAllocations;
    return block;
}
void* CountedMalloc(std::size_t size) { return Counted(std::malloc(size), size); }
void* CountedRealloc(void* block, std::size_t size) { return Counted(std::realloc(block, size), size); }
void* CountedCalloc(std::size_t count, std::size_t size) { return Counted(std::calloc(count, size), count * size); }
char* CountedStrdup(const char* text)
{
    return static_cast<char*>(Counted(strdup(text), std::strlen(text) + 1));
}

void GlobalInit()
{
    static std::once_flag once;
    std::call_once(once, [] {
        curl_global_init_mem(CURL_GLOBAL_DEFAULT, CountedMalloc, std::free, CountedRealloc, CountedStrdup,
                             CountedCalloc);
    });
}

// The cookie engine every transfer of the process shares: libcurl's share
// interface holding the cookies, guarded by a lock per kind of its data
// (the transfers run on several threads).
class CookieEngine {
public:
    // Reads `file` (cookies.txt; none when empty) and the cookies.txt
    // `lines` into a new engine.
    CookieEngine(const std::string& file, const std::vector<std::string>& lines) : share_(curl_share_init())
    {
        if (!share_) throw std::bad_alloc();
        curl_share_setopt(share_, CURLSHOPT_LOCKFUNC, &CookieEngine::Lock);
        curl_share_setopt(share_, CURLSHOPT_UNLOCKFUNC, &CookieEngine::Unlock);
        curl_share_setopt(share_, CURLSHOPT_USERDATA, this);
        curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
        // A handle of its own reads the file into the engine at once.
        Easy reader(curl_easy_init());
        if (!reader) throw std::bad_alloc();
        curl_easy_setopt(reader.get(), CURLOPT_SHARE, share_);
        if (!file.empty()) {
            curl_easy_setopt(reader.get(), CURLOPT_COOKIEFILE, file.c_str());
            curl_easy_setopt(reader.get(), CURLOPT_COOKIELIST, "RELOAD");
        }
        for (const std::string& line : lines) curl_easy_setopt(reader.get(), CURLOPT_COOKIELIST, line.c_str());
    }
    ~CookieEngine() { curl_share_cleanup(share_); }
    CookieEngine(const CookieEngine&) = delete;
    CookieEngine& operator=(const CookieEngine&) = delete;

    CURLSH* Share() const { return share_; }

private:
    static void Lock(CURL*, curl_lock_data data, curl_lock_access, void* self)
    {
        static_cast<CookieEngine*>(self)->locks_[data].lock();
    }
    static void Unlock(CURL*, curl_lock_data data, void* self) { static_cast<CookieEngine*>(self)->locks_[data].unlock(); }

    CURLSH* share_;
    std::mutex locks_[CURL_LOCK_DATA_LAST];
};

} // namespace

CURLSH* SharedCookies(const TransferOptions& options)
{
    using Cookies = std::pair<std::string, std::vector<std::string>>;
    static std::mutex lock;
    static std::vector<std::pair<Cookies, std::unique_ptr<CookieEngine>>> engines;
    std::lock_guard guard(lock);
    Cookies cookies {options.cookieFile, options.cookies};
    if (engines.empty() || engines.back().first != cookies)
        engines.emplace_back(cookies, std::make_unique<CookieEngine>(options.cookieFile, options.cookies));
    return engines.back().second->Share();
}

namespace {

// Appends the lines of `text` ("Name: value" separated by line breaks).
void AppendLines(Slist& list, const std::string& text)
{
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find_first_of("\r\n", start);
        if (end == std::string::npos) end = text.size();
        if (end > start) {
            const std::string line = text.substr(start, end - start);
            curl_slist* grown = curl_slist_append(list.get(), line.c_str());
            if (!grown) throw std::bad_alloc();
            list.release();
            list.reset(grown);
        }
        start = end + 1;
    }
}

} // namespace

Easy MakeEasy()
{
    GlobalInit();
    return Easy(curl_easy_init());
}

Multi MakeMulti()
{
    GlobalInit();
    return Multi(curl_multi_init());
}

void ApplyCommonOptions(CURL* handle, const std::string& userAgent)
{
    const TransferOptions& options = CurrentTransferOptions();
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(handle, CURLOPT_MAXREDIRS, options.maxRedirects);
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, options.verifyPeer ? 1L : 0L);
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, options.verifyPeer ? 2L : 0L);
    if (!options.caFile.empty()) curl_easy_setopt(handle, CURLOPT_CAINFO, options.caFile.c_str());
    if (!options.caFolder.empty()) curl_easy_setopt(handle, CURLOPT_CAPATH, options.caFolder.c_str());
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, options.connectTimeoutSeconds);
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, options.stallTimeoutSeconds);
    curl_easy_setopt(handle, CURLOPT_TIMEOUT, options.totalTimeoutSeconds);
    curl_easy_setopt(handle, CURLOPT_USERAGENT,
                     options.userAgent.empty() ? userAgent.c_str() : options.userAgent.c_str());
    if (!options.referer.empty()) curl_easy_setopt(handle, CURLOPT_REFERER, options.referer.c_str());
    if (!options.cookieFile.empty() || !options.cookies.empty()) {
        curl_easy_setopt(handle, CURLOPT_SHARE, SharedCookies(options));
        // The engine on for this handle too: it sends and keeps cookies.
        curl_easy_setopt(handle, CURLOPT_COOKIEFILE, "");
    }
    curl_easy_setopt(handle, CURLOPT_ACCEPT_ENCODING, "");
    // A body announced past the bound is refused before any of it comes.
    curl_easy_setopt(handle, CURLOPT_MAXFILESIZE_LARGE,
                     static_cast<curl_off_t>(CurrentContentLimits().maxBodyBytes));
    // Only the schemes a page's resources use; a redirect to file: or any
    // other scheme is refused.
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
}

namespace {

size_t WriteToSink(char* data, size_t size, size_t count, void* user)
{
    auto* sink = static_cast<BodySink*>(user);
    const size_t bytes = size * count;
    // Returning fewer bytes than were offered makes libcurl end the transfer. A sink that has
    // refused once stays refused, and its first reason is kept.
    if (!sink->refusal.empty() || sink->failure) return 0;
    try {
        if (TransferCancelled()) {
            sink->refusal = kCancelledReason;
            return 0;
        }
        curl_off_t wire = 0;
        curl_easy_getinfo(sink->handle, CURLINFO_SIZE_DOWNLOAD_T, &wire);
        // The bound is tested with this chunk counted in, before it is stored, so a body that
        // breaks it is never written past it. Both sizes are passed because the writer counts
        // decoded bytes while `wire` counts what was downloaded.
        sink->refusal = BodyBoundReason(sink->writer.Size() + bytes, static_cast<std::uint64_t>(wire));
        if (!sink->refusal.empty()) return 0;
        if (!sink->writer.Append(data, bytes)) {
            sink->refusal = std::string("the body could not be stored: ") + std::strerror(errno);
            return 0;
        }
    } catch (const std::bad_alloc&) {
        sink->failure = std::current_exception();
        return 0;
    }
    return bytes;
}

int CheckProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    // libcurl calls this even while no data arrives, so a cancel also ends a stalled transfer,
    // which WriteToSink would never notice. A non-zero result aborts.
    auto* sink = static_cast<BodySink*>(user);
    if (!TransferCancelled()) return 0;
    if (sink->refusal.empty()) sink->refusal = kCancelledReason;
    return 1;
}

} // namespace

Slist RequestHeaders(const std::string& url, const std::string& extra)
{
    const TransferOptions& options = CurrentTransferOptions();
    Slist list;
    bool ownSite = false, asked = false;
    for (const std::string& line : options.headers) {
        if (CarriesLogin(line)) {
            if (!asked) ownSite = ForLoginSite(options, url);
            asked = true;
            if (!ownSite) continue;
        }
        AppendLines(list, line);
    }
    AppendLines(list, extra);
    return list;
}

void SetRequestAddress(CURL* handle, const std::string& url)
{
    // libcurl copies string options, so the temporary here and the local strings below may go once
    // each call returns.
    curl_easy_setopt(handle, CURLOPT_URL, ToAsciiHost(url).c_str());
    std::string user, password;
    if (!CredentialsFor(url, user, password)) return;
    curl_easy_setopt(handle, CURLOPT_USERNAME, user.c_str());
    curl_easy_setopt(handle, CURLOPT_PASSWORD, password.c_str());
    curl_easy_setopt(handle, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BASIC));
    // A redirect to another host, port or scheme goes without them.
    curl_easy_setopt(handle, CURLOPT_UNRESTRICTED_AUTH, 0L);
}

void CollectBody(CURL* handle, BodySink* sink)
{
    sink->handle = handle;
    sink->failedAllocations = gFailedAllocations;
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &WriteToSink);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, sink);
    curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, &CheckProgress);
    curl_easy_setopt(handle, CURLOPT_XFERINFODATA, sink);
    curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
}

namespace {

curl_off_t InfoNumber(CURL* handle, CURLINFO info)
{
    curl_off_t value = -1;
    if (!handle || curl_easy_getinfo(handle, info, &value) != CURLE_OK) return -1;
    return value;
}

// A body cut short, in the terms of what came.
std::string ClosedEarly(CURL* handle)
{
    const curl_off_t got = std::max<curl_off_t>(0, InfoNumber(handle, CURLINFO_SIZE_DOWNLOAD_T));
    const curl_off_t announced = InfoNumber(handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T);
    if (announced >= 0)
        return "the connection closed after " + std::to_string(got) + " of " + std::to_string(announced) + " bytes";
    return "the connection closed after " + std::to_string(got) + " bytes, before the body's end";
}

// The most answers of one transfer looked at for a redirect's target (the
// transfers follow fewer redirects than this).
constexpr int kMostAnswers = 64;

// The refusal of a redirect to a scheme transfers do not take, or an empty
// text when the transfer met no redirect.
std::string RefusedRedirect(CURL* handle)
{
    // The last answer that names a target; the refused request has none.
    std::string target;
    for (int request = 0; handle && request < kMostAnswers; ++request) {
        curl_header* location = nullptr;
        const CURLHcode found = curl_easy_header(handle, "Location", 0, CURLH_HEADER, request, &location);
        if (found == CURLHE_OK && location) target = location->value;
        else if (found != CURLHE_MISSING) break;   // no such answer, or no headers kept
    }
    if (target.empty()) return {};
    // A target of another scheme is written in full (a relative one keeps
    // the scheme that was followed).
    const std::string address = RemoveUserInfo(target);
    if (SchemeOf(address) == "file") return "refused a redirect to a local file (" + address + ")";
    return "refused a redirect to " + address + " (only http: and https: are followed)";
}

} // namespace

std::string TransferError(CURLcode code, const BodySink& sink, const char* errorText)
{
    if (sink.failure) std::rethrow_exception(sink.failure);
    if (!sink.refusal.empty()) return sink.refusal;
    switch (code) {
    case CURLE_OUT_OF_MEMORY:
        if (gFailedAllocations != sink.failedAllocations) throw std::bad_alloc();
        return kHeaderTooLongReason;
    case CURLE_PARTIAL_FILE:
        return ClosedEarly(sink.handle);
    case CURLE_FILESIZE_EXCEEDED:
        return AnnouncedBodyReason();
    case CURLE_UNSUPPORTED_PROTOCOL:
        if (std::string redirect = RefusedRedirect(sink.handle); !redirect.empty()) return redirect;
        // libcurl's word for an answer without a status line (HTTP/0.9).
        if (errorText && std::strstr(errorText, "HTTP/0.9")) return kNotHttpReason;
        break;
    case CURLE_WEIRD_SERVER_REPLY:
        return kNotHttpReason;
    case CURLE_GOT_NOTHING:
        return "the server closed the connection without an answer";
    case CURLE_RECV_ERROR:
        // libcurl's word for chunk sizes that are no numbers, or a chunk
        // cut short.
        if (errorText && std::strstr(errorText, "chunk"))
            return std::string("the body's chunked encoding is broken (") + errorText + ")";
        break;
    default:
        break;
    }
    if (errorText && errorText[0]) return errorText;
    return Describe(code);
}

TransferFailure FailureKindOf(CURLcode code, const BodySink& sink)
{
    if (!sink.refusal.empty()) return TransferFailure::kOther;
    switch (code) {
    case CURLE_OK: return TransferFailure::kNone;
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
    case CURLE_OPERATION_TIMEDOUT:
    case CURLE_PARTIAL_FILE:
    case CURLE_GOT_NOTHING:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
    case CURLE_HTTP3:
    case CURLE_QUIC_CONNECT_ERROR:
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_TOO_MANY_REDIRECTS:
    case CURLE_PROXY:
        return TransferFailure::kNetwork;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_CLIENTCERT:
    case CURLE_USE_SSL_FAILED:
        return TransferFailure::kTls;
    default:
        return TransferFailure::kOther;
    }
}

HRESULT ToHResult(CURLcode code)
{
    switch (code) {
    case CURLE_OK: return S_OK;
    case CURLE_OUT_OF_MEMORY: return E_OUTOFMEMORY;
    case CURLE_URL_MALFORMAT:
    case CURLE_UNSUPPORTED_PROTOCOL: return E_INVALIDARG;
    case CURLE_OPERATION_TIMEDOUT: return HResultFromWin32(1460);   // time-out
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY: return HResultFromWin32(11001); // host not found
    case CURLE_COULDNT_CONNECT: return HResultFromWin32(10061);      // connection refused
    default: return E_FAIL;
    }
}

std::string Describe(CURLcode code) { return curl_easy_strerror(code); }

} // namespace curl
} // namespace net
