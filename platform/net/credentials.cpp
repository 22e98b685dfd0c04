#include "platform/net/credentials.h"

#include "platform/base/text.h"
#include "platform/net/percent_coding.h"
#include "platform/net/url_cracker.h"
#include "platform/net/url_functions.h"

#include <map>
#include <mutex>

namespace net {
namespace {

struct Credentials {
    std::string user;
    std::string password;
};

std::mutex gLock;
std::map<std::string, Credentials> gByOrigin;

std::string Decoded(const std::string& text)
{
    std::string decoded;
    return PercentDecode(text, decoded) ? decoded : text;
}

} // namespace

std::string OriginOf(const std::string& url)
{
    CUrl cracked;
    if (!cracked.CrackUrl(ToAsciiHost(RemoveUserInfo(url))) || cracked.GetHostName().empty()) return {};
    return AsciiLower(cracked.GetSchemeName()) + "://" + AsciiLower(cracked.GetHostName()) + ":" +
           std::to_string(cracked.GetPortNumber());
}

std::string TakeCredentials(const std::string& url)
{
    std::string userInfo;
    std::string plain = RemoveUserInfo(url, &userInfo);
    if (userInfo.empty()) return plain;
    const std::string origin = OriginOf(plain);
    if (origin.empty()) return plain;
    const std::size_t colon = userInfo.find(':');
    Credentials credentials {Decoded(userInfo.substr(0, colon)),
                             colon == std::string::npos ? std::string() : Decoded(userInfo.substr(colon + 1))};
    std::lock_guard guard(gLock);
    gByOrigin[origin] = std::move(credentials);
    return plain;
}

bool CredentialsFor(const std::string& url, std::string& user, std::string& password)
{
    // Asked for every transfer: most pages carry no credentials, and then
    // no address needs taking apart.
    {
        std::lock_guard guard(gLock);
        if (gByOrigin.empty()) return false;
    }
    const std::string origin = OriginOf(url);
    std::lock_guard guard(gLock);
    const auto found = gByOrigin.find(origin);
    if (origin.empty() || found == gByOrigin.end()) return false;
    user = found->second.user;
    password = found->second.password;
    return true;
}

bool HasCredentials(const std::string& url)
{
    std::string user, password;
    return CredentialsFor(url, user, password);
}

void ForgetCredentials()
{
    std::lock_guard guard(gLock);
    gByOrigin.clear();
}

} // namespace net
