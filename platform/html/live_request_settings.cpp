#include "platform/html/live_request_settings.h"

#include "platform/base/text.h"
#include "platform/html/json_members.h"
#include "platform/html/nss_trust.h"
#include "platform/net/transfer_cookies.h"

#include <algorithm>
#include <ctime>

namespace html {
namespace {

namespace json = boost::json;

using Line = std::pair<std::string, std::string>;

bool IsIpAddress(const std::string& host)
{
    return host.find(':') != std::string::npos || host.find_first_not_of("0123456789.") == std::string::npos;
}

// The cookies of a Cookie line's value ("a=1; b=2"), each trimmed.
std::vector<std::string> CookieParts(const std::string& value)
{
    std::vector<std::string> parts;
    for (std::size_t start = 0; start <= value.size();) {
        std::size_t end = value.find(';', start);
        if (end == std::string::npos) end = value.size();
        const std::string_view part = TrimAsciiWhitespace(std::string_view(value).substr(start, end - start));
        if (!part.empty()) parts.emplace_back(part);
        start = end + 1;
    }
    return parts;
}

std::string JoinCookies(const std::vector<std::string>& parts)
{
    std::string value;
    for (const std::string& part : parts) value += (value.empty() ? "" : "; ") + part;
    return value;
}

// Adds to the Cookie line `value` the cookies of `ours` it lacks, or takes
// them out of it; true when it changed.
bool MergeCookies(std::string& value, const std::string& ours, bool add)
{
    std::vector<std::string> parts = CookieParts(value);
    const std::size_t before = parts.size();
    for (const std::string& part : CookieParts(ours)) {
        const auto found = std::find(parts.begin(), parts.end(), part);
        if (add && found == parts.end()) parts.push_back(part);
        if (!add && found != parts.end()) parts.erase(found);
    }
    if (parts.size() == before) return false;
    value = JoinCookies(parts);
    return true;
}

} // namespace

LiveRequestSettings::LiveRequestSettings(const net::TransferOptions& options) : options_(options)
{
    for (const std::string& line : options_.headers) {
        const std::size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        std::string name = line.substr(0, colon);
        std::string value(TrimAsciiWhitespace(std::string_view(line).substr(colon + 1)));
        // As for libcurl, a line without a value sends nothing.
        if (value.empty()) continue;
        if (net::CarriesLogin(line)) {
            login_.emplace_back(std::move(name), std::move(value));
        } else if (json::value* had = everywhere_.if_contains(name)) {
            *had = std::string(had->get_string()) + ", " + value;
        } else {
            everywhere_[name] = value;
        }
    }
}

std::vector<std::string> LiveRequestSettings::Switches() const
{
    std::vector<std::string> switches;
    if (!options_.userAgent.empty()) switches.push_back("--user-agent=" + options_.userAgent);
    if (!options_.verifyPeer) switches.push_back("--ignore-certificate-errors");
    return switches;
}

void LiveRequestSettings::TrustCertificates(const std::string& home, const std::string& scratch) const
{
    MakeNssTrust(home + "/.pki/nssdb", options_.caFile, options_.caFolder, scratch);
}

std::vector<json::object> LiveRequestSettings::Cookies() const
{
    std::vector<json::object> cookies;
    const auto now = static_cast<std::int64_t>(std::time(nullptr));
    for (const net::Cookie& cookie : net::TransferCookies()) {
        if (cookie.expires != 0 && cookie.expires < now) continue;
        const std::string path = cookie.path.empty() ? "/" : cookie.path;
        json::object params {{"name", cookie.name},     {"value", cookie.value},       {"path", path},
                             {"secure", cookie.secure}, {"httpOnly", cookie.httpOnly}};
        // A cookie for a host alone is set through an address of that host;
        // one for a domain's subdomains names its domain (Chromium, as
        // libcurl, keeps a cookie for an IP address to that address).
        if (cookie.subdomains && !IsIpAddress(cookie.domain)) {
            params["domain"] = "." + cookie.domain;
        } else {
            const bool ipv6 = cookie.domain.find(':') != std::string::npos;
            params["url"] = std::string(cookie.secure ? "https://" : "http://") + (ipv6 ? "[" : "") + cookie.domain +
                            (ipv6 ? "]" : "") + path;
        }
        if (cookie.expires != 0) params["expires"] = static_cast<double>(cookie.expires);
        // libcurl knows no SameSite: a cookie goes to the requests a page
        // of another site makes too. Chromium takes that of a secure cookie
        // only; one that is not secure it keeps to its own site's pages.
        if (cookie.secure) params["sameSite"] = "None";
        cookies.push_back(std::move(params));
    }
    return cookies;
}

std::optional<json::array> LiveRequestSettings::RequestHeaders(const std::string& url,
                                                               const json::object& headers) const
{
    if (login_.empty()) return std::nullopt;
    const bool loginSite = net::ForLoginSite(options_, url);
    std::vector<Line> lines;
    for (const auto& header : headers)
        if (header.value().is_string()) lines.emplace_back(header.key(), header.value().get_string());
    bool changed = false;
    for (const auto& [name, value] : login_) {
        const auto line = std::find_if(lines.begin(), lines.end(),
                                       [&name = name](const Line& l) { return EqualIgnoringAsciiCase(l.first, name); });
        const bool cookie = EqualIgnoringAsciiCase(name, "cookie");
        if (loginSite) {
            if (line == lines.end()) {
                lines.emplace_back(name, value);
                changed = true;
            } else if (cookie) {
                changed = MergeCookies(line->second, value, true) || changed;
            } else if (line->second != value) {
                line->second = value;
                changed = true;
            }
        } else if (line != lines.end()) {
            // Another site: none of the login goes there.
            if (cookie ? MergeCookies(line->second, value, false) : line->second == value) {
                changed = true;
                if (!cookie || line->second.empty()) lines.erase(line);
            }
        }
    }
    if (!changed) return std::nullopt;
    json::array result;
    for (const auto& [name, value] : lines) result.push_back(json::object {{"name", name}, {"value", value}});
    return result;
}

void GiveCookiesToTransfers(const json::array& cookies)
{
    std::vector<net::Cookie> given;
    for (const json::value& value : cookies) {
        if (!value.is_object()) continue;
        const json::object& cookie = value.get_object();
        net::Cookie kept;
        kept.domain = JsonString(cookie, "domain");
        kept.subdomains = kept.domain.rfind('.', 0) == 0;
        if (kept.subdomains) kept.domain.erase(0, 1);
        kept.path = JsonString(cookie, "path", "/");
        kept.secure = JsonBool(cookie, "secure");
        kept.httpOnly = JsonBool(cookie, "httpOnly");
        // -1 (and "session") for a cookie of the session.
        const double expires = JsonNumber(cookie, "expires", -1);
        kept.expires = JsonBool(cookie, "session") || expires <= 0 ? 0 : static_cast<std::int64_t>(expires);
        kept.name = JsonString(cookie, "name");
        kept.value = JsonString(cookie, "value");
        if (!kept.domain.empty() && !kept.name.empty()) given.push_back(std::move(kept));
    }
    net::AddTransferCookies(given);
}

} // namespace html
