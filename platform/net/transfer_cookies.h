// The cookies the transfers send: those of TransferOptions::cookieFile and
// cookies as libcurl's cookie engine read them, and those servers set
// since. For an engine of another kind that makes a page's requests, so
// that it sends each cookie where the transfers would.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace net {

struct Cookie {
    std::string domain;        // its host or domain, without a leading dot
    bool subdomains = false;   // for the domain's subdomains too
    std::string path;
    bool secure = false;       // sent over https only
    bool httpOnly = false;     // hidden from the page's scripts
    std::int64_t expires = 0;  // seconds since 1970; 0: ends with the session
    std::string name;
    std::string value;
};

// Empty when the options name no cookies. Raises std::bad_alloc.
std::vector<Cookie> TransferCookies();

// Adds `cookies` (those the other engine's servers set) to those the
// transfers send, as a server's answer adds its own: one of the name,
// domain and path of one there takes its place. Nothing when the options
// name no cookies (the transfers keep none then). Raises std::bad_alloc.
void AddTransferCookies(const std::vector<Cookie>& cookies);

} // namespace net
