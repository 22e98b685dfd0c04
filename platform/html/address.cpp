/*
 * Turns addresses found in pages into absolute ones, compares their origins, and converts to and
 * from what file: and data: addresses hold. Resolution tries a plain path join first and falls
 * back to the net layer's combination, clean-up and canonical form. The functions share no state,
 * and unreadable input gives an empty string, nullopt or false. In the file: and data: readers the
 * query or fragment is cut before escapes are decoded, so an escaped delimiter stays part of the
 * content.
 */
#include "platform/html/address.h"

#include "platform/base/text.h"
#include "platform/net/percent_coding.h"
#include "platform/net/url_cracker.h"
#include "platform/net/url_functions.h"

#include <boost/url/parse.hpp>
#include <boost/url/url_view.hpp>

#include <cstring>

namespace html {
namespace {

struct Origin {
    std::string scheme;
    std::string host;
    int port = 0;
    bool operator==(const Origin&) const = default;
};

std::optional<Origin> OriginOf(const std::string& url)
{
    const std::string scheme = SchemeOf(url);
    if (scheme == "file") return Origin {"file", "", 0};
    // Only the scheme and the authority make the origin: what follows them
    // (a query holding "|", "^" or a lone "%", which browsers take and RFC
    // 3986 does not) takes no part.
    std::size_t begin = 0, end = 0;
    if (!FindAuthority(url, begin, end)) return std::nullopt;
    auto parsed = boost::urls::parse_uri(std::string_view(url).substr(0, end));
    if (!parsed || !parsed->has_authority()) return std::nullopt;
    Origin origin;
    origin.scheme = scheme;
    origin.host = AsciiLower(std::string_view(parsed->encoded_host()));
    origin.port = parsed->has_port() && !parsed->port().empty()
        ? static_cast<int>(parsed->port_number())
        : net::DefaultPortForScheme(net::UrlSchemeFromName(scheme));
    return origin;
}

} // namespace

std::optional<std::string> DecodeBase64(std::string_view payload)
{
    std::string bytes;
    // Four digits make three bytes; the extra 3 covers the remainder that the division drops.
    bytes.reserve(payload.size() / 4 * 3 + 3);
    unsigned value = 0;
    int bits = 0;
    for (char c : payload) {
        int digit = -1;
        if (c >= 'A' && c <= 'Z') digit = c - 'A';
        else if (c >= 'a' && c <= 'z') digit = c - 'a' + 26;
        else if (c >= '0' && c <= '9') digit = c - '0' + 52;
        else if (c == '+') digit = 62;
        else if (c == '/') digit = 63;
        else if (c == '=' || IsAsciiWhitespace(c)) continue;
        if (digit < 0) return std::nullopt;
        // Old bits are never masked off: they shift out at the top, and only the lowest 12 matter.
        // "TW" gives 19 and 22, so value is 19 * 64 + 22 = 1238 with 12 bits; shifting right by 4
        // yields 77, "M", and leaves 4 bits waiting.
        value = (value << 6) | static_cast<unsigned>(digit);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            bytes.push_back(static_cast<char>((value >> bits) & 0xFF));
        }
    }
    // Fewer than 8 leftover bits are dropped, so "TQ" gives "M" and a lone "T" gives no bytes, not
    // a failure.
    return bytes;
}

std::string ResolveAddress(const std::string& base, std::wstring_view reference)
{
    if (IsAsciiBlank(reference)) return {};
    const std::string relative = Narrow(reference);
    // A result here skips every step below, so it has to be in final form already.
    if (auto plain = CombinePlainPath(base, relative)) return std::move(*plain);
    // The net layer's rules are the browser's: blanks trimmed, tabs and line
    // breaks dropped, what an address cannot carry percent-encoded, escapes
    // that delimit ("%2F", "%3F", "%23") kept as they are.
    std::string combined;
    if (!InternetCombineUrl(base, relative, combined)) return {};
    // User information written in a page is neither sent nor kept (as
    // browsers refuse it for the resources of a page): no address the
    // system records or writes carries a password.
    combined = RemoveUserInfo(combined);
    std::string canonical;
    return InternetCanonicalizeUrl(combined, canonical) ? canonical : combined;
}

bool SameOrigin(const std::string& a, const std::string& b)
{
    auto first = OriginOf(a);
    auto second = OriginOf(b);
    // Two unreadable addresses never match, even when their text is identical.
    return first && second && *first == *second;
}

std::string PathOfFileUrl(const std::string& url)
{
    if (SchemeOf(url) != "file") return {};
    std::string rest = url.substr(5);
    rest = rest.substr(0, rest.find_first_of("?#"));
    if (rest.rfind("//", 0) == 0) {
        // For "//localhost/tmp/a" the slash is at 11, the host is the 9 characters from 2, and
        // "/tmp/a" remains. "///tmp/a" has an empty host.
        std::size_t slash = rest.find('/', 2);
        std::string host = AsciiLower(rest.substr(2, slash == std::string::npos ? std::string::npos : slash - 2));
        if (!host.empty() && host != "localhost") return {};
        rest = slash == std::string::npos ? "/" : rest.substr(slash);
    }
    std::string path = net::PercentDecodeLenient(rest);
    // Checked after decoding, because "%00" becomes a NUL byte only there.
    if (path.empty() || path.front() != '/' || path.find('\0') != std::string::npos) return {};
    return path;
}

std::string FileUrlOfPath(const std::string& path)
{
    std::string url = "file://";
    for (char c : path) {
        // strchr also finds the terminating NUL, hence the separate test. "%", "?" and "#" are not
        // in the set, so PathOfFileUrl gets them back as part of the path.
        const bool plain = IsAsciiAlphanumeric(c) || (c != '\0' && std::strchr("/-._~!$&'()*+,;=:@", c));
        if (plain) url += c;
        else net::AppendPercentEscape(url, static_cast<unsigned char>(c));
    }
    return url;
}

std::optional<DataAddressContent> DecodeDataAddress(std::string_view url)
{
    if (SchemeOf(url) != "data") return std::nullopt;
    const std::size_t comma = url.find(',');
    if (comma == std::string_view::npos) return std::nullopt;
    std::string_view header = url.substr(5, comma - 5);
    std::string_view payload = url.substr(comma + 1);
    payload = payload.substr(0, payload.find('#'));
    // Escapes go first, since a base64 payload may carry its "+" or "=" as "%2B" or "%3D".
    std::string bytes = net::PercentDecodeLenient(payload);
    constexpr std::string_view kBase64 = ";base64";
    const bool base64 = header.size() >= kBase64.size() &&
                        EqualIgnoringAsciiCase(header.substr(header.size() - kBase64.size()), kBase64);
    if (base64) {
        header.remove_suffix(kBase64.size());
        auto decoded = DecodeBase64(bytes);
        if (!decoded) return std::nullopt;
        bytes = std::move(*decoded);
    }
    DataAddressContent content;
    content.mediaType = header.empty() ? "text/plain;charset=US-ASCII" : std::string(header);
    content.bytes = std::move(bytes);
    return content;
}

} // namespace html
