#include "platform/net/curl.h"

#include <mutex>

namespace net {

TransferOptions& CurrentTransferOptions()
{
    static TransferOptions options;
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
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, options.connectTimeoutSeconds);
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, options.stallTimeoutSeconds);
    curl_easy_setopt(handle, CURLOPT_USERAGENT, userAgent.c_str());
    curl_easy_setopt(handle, CURLOPT_ACCEPT_ENCODING, "");
    // Only the schemes a page's resources use; a redirect to file: or any
    // other scheme is refused.
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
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
