#include "platform/net/curl.h"

#include "platform/net/content_limits.h"
#include "platform/net/credentials.h"
#include "platform/net/transfer_cancel.h"
#include "platform/net/url_functions.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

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

void GlobalInit()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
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
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!options.caFile.empty()) curl_easy_setopt(handle, CURLOPT_CAINFO, options.caFile.c_str());
    if (!options.caFolder.empty()) curl_easy_setopt(handle, CURLOPT_CAPATH, options.caFolder.c_str());
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, options.connectTimeoutSeconds);
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, options.stallTimeoutSeconds);
    curl_easy_setopt(handle, CURLOPT_TIMEOUT, options.totalTimeoutSeconds);
    curl_easy_setopt(handle, CURLOPT_USERAGENT, userAgent.c_str());
    curl_easy_setopt(handle, CURLOPT_ACCEPT_ENCODING, "");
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
    if (!sink->refusal.empty() || sink->failure) return 0;
    try {
        if (TransferCancelled()) {
            sink->refusal = kCancelledReason;
            return 0;
        }
        curl_off_t wire = 0;
        curl_easy_getinfo(sink->handle, CURLINFO_SIZE_DOWNLOAD_T, &wire);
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
    auto* sink = static_cast<BodySink*>(user);
    if (!TransferCancelled()) return 0;
    if (sink->refusal.empty()) sink->refusal = kCancelledReason;
    return 1;
}

} // namespace

void SetRequestAddress(CURL* handle, const std::string& url)
{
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
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &WriteToSink);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, sink);
    curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, &CheckProgress);
    curl_easy_setopt(handle, CURLOPT_XFERINFODATA, sink);
    curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
}

std::string TransferError(CURLcode code, const BodySink& sink, const char* errorText)
{
    if (sink.failure) std::rethrow_exception(sink.failure);
    if (code == CURLE_OUT_OF_MEMORY) throw std::bad_alloc();
    if (!sink.refusal.empty()) return sink.refusal;
    if (errorText && errorText[0]) return errorText;
    return Describe(code);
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
