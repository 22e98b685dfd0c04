// Include this header instead of <curl/curl.h>: it is the one place the net
// layer meets libcurl. Only the layer's .cpp files include it.
//
// It initialises libcurl once for the process, owns easy and multi handles
// through std::unique_ptr, applies the options every transfer shares
// (redirects, TLS, time-outs, proxies) and maps curl's codes to HRESULTs.
#pragma once

#include "platform/com/hresult.h"
#include "platform/net/transfer_options.h"

#include <curl/curl.h>

#include <memory>
#include <string>

namespace net::curl {

struct EasyDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct MultiDeleter {
    void operator()(CURLM* handle) const { curl_multi_cleanup(handle); }
};
struct SlistDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using Easy = std::unique_ptr<CURL, EasyDeleter>;
using Multi = std::unique_ptr<CURLM, MultiDeleter>;
using Slist = std::unique_ptr<curl_slist, SlistDeleter>;

// A new easy handle (libcurl initialised first, once); null when libcurl
// cannot make one.
Easy MakeEasy();
Multi MakeMulti();

// Sets what every transfer shares: redirects followed (at most
// TransferOptions::maxRedirects), TLS peers and host names verified, the
// connect time-out, the stall time-out (less than one byte a second for that
// long ends the transfer), proxies from the usual environment variables
// (libcurl's own reading of http_proxy, https_proxy, no_proxy), the user
// agent, and no signals (transfers may run on any thread).
void ApplyCommonOptions(CURL* handle, const std::string& userAgent);

// The HRESULT for a curl code, keeping curl's text for messages.
HRESULT ToHResult(CURLcode code);
std::string Describe(CURLcode code);

} // namespace net::curl
