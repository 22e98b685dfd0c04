// The credentials a user gives in a page's address
// (http://user:password@host/page.html).
//
// They are taken out of the address before anything else sees it, and kept
// for the address's origin (scheme, host, port): transfers to that origin
// present them, transfers anywhere else never do (a redirect to another
// origin included), and no address written or shown carries them. One store
// for the process; safe from any thread.
#pragma once

#include <string>

namespace net {

// "http://host:80": the origin of `url` as credentials are kept for it
// (scheme, host in its ASCII form and port, letter case folded); empty for
// an address without a host.
std::string OriginOf(const std::string& url);

// `url` without its user information. When it had some, it becomes the
// credentials of the address's origin (replacing earlier ones; percent
// escapes decoded, as RFC 3986 writes them).
std::string TakeCredentials(const std::string& url);

// The credentials kept for the origin of `url`; false when there are none.
bool CredentialsFor(const std::string& url, std::string& user, std::string& password);

// True when credentials are kept for the origin of `url`.
bool HasCredentials(const std::string& url);

// Forgets every credential (tests).
void ForgetCredentials();

} // namespace net
