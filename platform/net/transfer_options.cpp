/*
 * Tells which request lines carry a login and whether an address has the origin they may go to.
 */
#include "platform/net/transfer_options.h"

#include "platform/base/text.h"
#include "platform/net/credentials.h"

#include <string_view>

namespace net {

bool CarriesLogin(const std::string& line)
{
    // Without a colon the whole line counts as the name; "COOKIE: a=1" gives "cookie".
    const std::string name = AsciiLower(TrimAsciiWhitespace(std::string_view(line).substr(0, line.find(':'))));
    return name == "authorization" || name == "cookie";
}

bool ForLoginSite(const TransferOptions& options, const std::string& url)
{
    return !options.loginSite.empty() && OriginOf(url) == OriginOf(options.loginSite);
}

} // namespace net
