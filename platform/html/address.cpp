#include "platform/html/address.h"

#include "platform/com/text.h"
#include "platform/net/url_functions.h"

namespace html {

std::string ResolveAddress(const std::string& base, std::wstring_view reference)
{
    if (IsAsciiBlank(reference)) return {};
    // The net layer's rules are the browser's: blanks trimmed, tabs and line
    // breaks dropped, what an address cannot carry percent-encoded, escapes
    // that delimit ("%2F", "%3F", "%23") kept as they are.
    std::string combined;
    if (!InternetCombineUrl(base, Narrow(reference), combined)) return {};
    // User information written in a page is neither sent nor kept (as
    // browsers refuse it for the resources of a page): no address the
    // system records or writes carries a password.
    combined = RemoveUserInfo(combined);
    std::string canonical;
    return InternetCanonicalizeUrl(combined, canonical) ? canonical : combined;
}

} // namespace html
