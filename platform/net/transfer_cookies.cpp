#include "platform/net/transfer_cookies.h"

#include "platform/net/curl.h"

#include <new>
#include <string_view>

namespace net {
namespace {

// One line of libcurl's cookie list, which it writes in the form of
// cookies.txt: [#HttpOnly_]domain, subdomains, path, secure, expiry, name,
// value, between tabs (a domain for its subdomains written with a leading
// dot); false for a line of another form.
bool ReadListLine(std::string_view line, Cookie& cookie)
{
    constexpr std::string_view kHttpOnly = "#HttpOnly_";
    cookie.httpOnly = line.substr(0, kHttpOnly.size()) == kHttpOnly;
    if (cookie.httpOnly) line.remove_prefix(kHttpOnly.size());
    std::string_view fields[6];
    for (std::string_view& field : fields) {
        const std::size_t tab = line.find('\t');
        if (tab == std::string_view::npos) return false;
        field = line.substr(0, tab);
        line.remove_prefix(tab + 1);
    }
    cookie.domain = fields[0].substr(fields[0].rfind('.', 0) == 0 ? 1 : 0);
    cookie.subdomains = fields[1] == "TRUE";
    cookie.path = fields[2];
    cookie.secure = fields[3] == "TRUE";
    cookie.expires = 0;
    for (char digit : fields[4]) {
        if (digit < '0' || digit > '9') return false;
        cookie.expires = cookie.expires * 10 + (digit - '0');
    }
    cookie.name = fields[5];
    cookie.value = line;
    return !cookie.domain.empty() && !cookie.name.empty();
}

// A handle on the engine of the options' cookies; null when they name none.
curl::Easy EngineHandle()
{
    const TransferOptions& options = CurrentTransferOptions();
    if (options.cookieFile.empty() && options.cookies.empty()) return nullptr;
    curl::Easy handle = curl::MakeEasy();
    if (!handle) throw std::bad_alloc();
    curl_easy_setopt(handle.get(), CURLOPT_SHARE, curl::SharedCookies(options));
    return handle;
}

} // namespace

std::vector<Cookie> TransferCookies()
{
    std::vector<Cookie> cookies;
    const curl::Easy handle = EngineHandle();
    if (!handle) return cookies;
    curl_slist* list = nullptr;
    if (curl_easy_getinfo(handle.get(), CURLINFO_COOKIELIST, &list) != CURLE_OK) throw std::bad_alloc();
    const curl::Slist owned(list);
    for (const curl_slist* line = list; line; line = line->next)
        if (Cookie cookie; ReadListLine(line->data, cookie)) cookies.push_back(std::move(cookie));
    return cookies;
}

void AddTransferCookies(const std::vector<Cookie>& cookies)
{
    const curl::Easy handle = EngineHandle();
    if (!handle) return;
    for (const Cookie& cookie : cookies) {
        const std::string line = std::string(cookie.httpOnly ? "#HttpOnly_" : "") + (cookie.subdomains ? "." : "") +
                                 cookie.domain + '\t' + (cookie.subdomains ? "TRUE" : "FALSE") + '\t' + cookie.path +
                                 '\t' + (cookie.secure ? "TRUE" : "FALSE") + '\t' + std::to_string(cookie.expires) +
                                 '\t' + cookie.name + '\t' + cookie.value;
        curl_easy_setopt(handle.get(), CURLOPT_COOKIELIST, line.c_str());
    }
}

} // namespace net
