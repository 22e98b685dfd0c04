// Include this header instead of <curl/curl.h>: it is the one place the net
// layer meets libcurl. Only the layer's .cpp files include it.
//
// It initialises libcurl once for the process, owns easy and multi handles
// through std::unique_ptr, applies the options every transfer shares
// (redirects, TLS, time-outs, proxies) and maps curl's codes to HRESULTs.
#pragma once

#include "platform/base/hresult.h"
#include "platform/net/download_cache.h"
#include "platform/net/transfer_options.h"

#include <curl/curl.h>

#include <cstdint>
#include <exception>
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
// TransferOptions::maxRedirects), TLS peers and host names verified (against
// TransferOptions' certificates where set), the connect time-out, the stall
// time-out (less than one byte a second for that long ends the transfer),
// the total time-out, proxies from the usual
// environment variables (libcurl's own reading of http_proxy, https_proxy,
// no_proxy), the user agent, and no signals (transfers may run on any
// thread).
void ApplyCommonOptions(CURL* handle, const std::string& userAgent);

// The cookie engine for the cookies of `options` (cookieFile, cookies),
// made when first asked for and shared by every transfer; other cookies
// make a new engine, the earlier ones staying for the transfers that may
// still use them. Raises std::bad_alloc.
CURLSH* SharedCookies(const TransferOptions& options);

// The request lines of a transfer to `url`: the user's (TransferOptions::
// headers, a login's only for its site) and then `extra` ("Name: value"
// separated by line breaks). Raises std::bad_alloc.
Slist RequestHeaders(const std::string& url, const std::string& extra);

// Sets the address to transfer: its host in the form the DNS uses (an
// international name converted as browsers do) and, for the origin the user
// gave credentials for (credentials.h), those credentials, presented with
// HTTP basic authentication and never passed on to another origin.
void SetRequestAddress(CURL* handle, const std::string& url);

// Where a transfer's body goes: the writer, and why it was refused. The
// body is refused (and the transfer ended) when it passes the content
// bounds (content_limits.h), when the writer cannot store it (disk full),
// or when the user cancels (transfer_cancel.h). Memory running out while
// storing is kept as `failure`, for the transfer's owner to raise once
// libcurl has returned (nothing may unwind through libcurl).
struct BodySink {
    BodyWriter writer;
    CURL* handle = nullptr;       // the transfer's; set by CollectBody
    std::string refusal;          // empty while the body is accepted
    std::exception_ptr failure;   // std::bad_alloc raised while storing
    // libcurl's failed allocations in the process when the transfer began.
    std::uint64_t failedAllocations = 0;
};

// Why an answer libcurl refuses to hold failed (it reports the refusal as
// CURLE_OUT_OF_MEMORY, though memory did not run out).
inline constexpr char kHeaderTooLongReason[] = "the answer has a header line longer than 100 KB";
// Why an answer that is no HTTP response (no status line: HTTP/0.9, or
// bytes of another protocol) failed.
inline constexpr char kNotHttpReason[] = "the server's answer is not HTTP (it has no status line)";

// Points the handle's body at `sink`, which must outlive the transfer, and
// makes its progress callback end the transfer when the user cancels.
void CollectBody(CURL* handle, BodySink* sink);

// The response's reason for an ended transfer: the sink's refusal; for a
// body cut short, how much of it came ("the connection closed after 120 of
// 4000 bytes"); a refused redirect with its target; else libcurl's text
// (`errorText` when it holds one). Raises std::bad_alloc for
// memory that ran out during the transfer: a failed allocation of the
// sink's or libcurl's, not a header libcurl refused to hold.
std::string TransferError(CURLcode code, const BodySink& sink, const char* errorText);

// The kind of failure of a transfer that ended with `code`: a body the
// sink refused is kOther whatever curl says.
TransferFailure FailureKindOf(CURLcode code, const BodySink& sink);

// The HRESULT for a curl code, keeping curl's text for messages.
HRESULT ToHResult(CURLcode code);
std::string Describe(CURLcode code);

} // namespace net::curl
