#include "platform/net/url_cracker.h"

#include "platform/base/text.h"
#include "platform/net/kept_answers.h"
#include "platform/net/percent_coding.h"

#include <boost/url/parse.hpp>
#include <boost/url/url_view.hpp>

#include <charconv>
#include <vector>

namespace net {
namespace {

bool IsUriChar(char c)
{
    if (IsAsciiAlphanumeric(c)) return true;
    switch (c) {
    case '-': case '.': case '_': case '~':                                 // unreserved
    case ':': case '/': case '?': case '#': case '@':                      // gen-delims
    case '!': case '$': case '&': case '\'': case '(': case ')':
    case '*': case '+': case ',': case ';': case '=':                      // sub-delims
        return true;
    default:
        return false;
    }
}

// The text in the form a strict RFC 3986 parser accepts, with a map from each
// of its offsets back to the offset in the original text. Bytes a URI may not
// hold are percent-encoded as one unit, so a component boundary never falls
// inside such an escape and every component maps back to a whole substring
// of the original.
struct ParseableText {
    std::string text;
    std::vector<std::size_t> source; // source[i]: original offset of text[i]; one extra at the end
};

ParseableText MakeParseable(std::string_view original, bool keepEscapes)
{
    // Brackets are kept only in the authority (IPv6 literals); elsewhere a
    // strict parser refuses them.
    std::size_t authorityBegin = std::string_view::npos;
    std::size_t authorityEnd = std::string_view::npos;
    const std::size_t colon = original.find(':');
    if (colon != std::string_view::npos && original.substr(colon + 1, 2) == "//") {
        authorityBegin = colon + 3;
        authorityEnd = original.find_first_of("/?#", authorityBegin);
        if (authorityEnd == std::string_view::npos) authorityEnd = original.size();
    }
    const std::size_t firstHash = original.find('#');

    ParseableText result;
    result.text.reserve(original.size() + 16);
    result.source.reserve(original.size() + 17);
    for (std::size_t i = 0; i < original.size(); ++i) {
        const char c = original[i];
        bool keep = IsUriChar(c);
        if (c == '[' || c == ']') keep = i >= authorityBegin && i < authorityEnd;
        if (c == '#' && i != firstHash) keep = false; // a fragment holds no second "#"
        if (c == '%') {
            keep = keepEscapes && PercentEscapeAt(original, i) >= 0;
        }
        if (keep) {
            result.text.push_back(c);
            result.source.push_back(i);
            continue;
        }
        AppendPercentEscape(result.text, static_cast<unsigned char>(c));
        result.source.insert(result.source.end(), 3, i);
    }
    result.source.push_back(original.size());
    return result;
}

} // namespace

UrlScheme UrlSchemeFromName(std::string_view name)
{
    const std::string lower = AsciiLower(name);
    if (lower == "ftp") return UrlScheme::kFtp;
    if (lower == "gopher") return UrlScheme::kGopher;
    if (lower == "http") return UrlScheme::kHttp;
    if (lower == "https") return UrlScheme::kHttps;
    if (lower == "file") return UrlScheme::kFile;
    if (lower == "news") return UrlScheme::kNews;
    if (lower == "mailto") return UrlScheme::kMailto;
    if (lower == "socks") return UrlScheme::kSocks;
    return UrlScheme::kUnknown;
}

int DefaultPortForScheme(UrlScheme scheme)
{
    switch (scheme) {
    case UrlScheme::kFtp: return 21;
    case UrlScheme::kGopher: return 70;
    case UrlScheme::kHttp: return 80;
    case UrlScheme::kHttps: return 443;
    case UrlScheme::kNews: return 119;
    case UrlScheme::kSocks: return 1080;
    default: return 0;
    }
}

const std::shared_ptr<const CUrl::Parts>& CUrl::NoParts()
{
    static const std::shared_ptr<const Parts> none = std::make_shared<const Parts>();
    return none;
}

void CUrl::Clear()
{
    parts_ = NoParts();
}

bool CUrl::CrackUrl(std::string_view url, unsigned flags)
{
    static KeptAnswers<CUrl> answers;
    std::optional<CUrl> cracked = answers.Get(AnswerKey(static_cast<char>('0' + flags), url), [&] {
        CUrl fresh;
        return fresh.Crack(url, flags) ? std::optional<CUrl>(std::move(fresh)) : std::nullopt;
    });
    if (!cracked) {
        Clear();
        return false;
    }
    *this = std::move(*cracked);
    return true;
}

bool CUrl::Crack(std::string_view url, unsigned flags)
{
    Clear();
    std::string decoded;
    std::string_view text = url;
    if (flags & kDecode) {
        if (!PercentDecode(url, decoded) || decoded.find('\0') != std::string::npos) return false;
        text = decoded;
    }

    const ParseableText parseable = MakeParseable(text, (flags & kDecode) == 0);
    const auto parsed = boost::urls::parse_uri(parseable.text);
    if (!parsed) return false;
    const boost::urls::url_view& view = *parsed;
    // After an authority the path is empty or starts with "/" (RFC 3986
    // section 3.3); "http://h:80x/" is a bad port, not the path "x/".
    if (view.has_authority() && !view.encoded_path().empty() && view.encoded_path().front() != '/')
        return false;

    // A component of the parsed text as the substring of `text` it came from.
    const char* base = parseable.text.data();
    auto original = [&](std::string_view part) {
        const auto begin = static_cast<std::size_t>(part.data() - base);
        const std::size_t from = parseable.source[begin];
        const std::size_t to = parseable.source[begin + part.size()];
        return std::string(text.substr(from, to - from));
    };

    std::string schemeName = original(view.scheme());
    const UrlScheme scheme = UrlSchemeFromName(schemeName);

    int port = DefaultPortForScheme(scheme);
    if (view.has_port() && !view.port().empty()) {
        const std::string_view digits = view.port();
        unsigned value = 0;
        const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
        if (error != std::errc() || end != digits.data() + digits.size() || value > 65535) return false;
        port = static_cast<int>(value);
    }

    auto parts = std::make_shared<Parts>();
    parts->schemeName = std::move(schemeName);
    parts->scheme = scheme;
    parts->port = port;

    if (scheme == UrlScheme::kFile) {
        // Everything after "file:" less the two slashes of an authority, so
        // the third slash of file:///home/a.gif starts the local path.
        std::string_view rest = text.substr(parts->schemeName.size() + 1);
        if (rest.substr(0, 2) == "//") rest.remove_prefix(2);
        parts->path = std::string(rest);
        parts_ = std::move(parts);
        return true;
    }

    if (view.has_userinfo()) {
        parts->user = original(view.encoded_user());
        if (view.has_password()) parts->password = original(view.encoded_password());
    }
    if (view.has_authority()) {
        std::string_view host = view.encoded_host();
        const auto type = view.host_type();
        const bool literal = type == boost::urls::host_type::ipv6 ||
                             type == boost::urls::host_type::ipvfuture;
        if (literal && !host.empty() && host.front() != '[')
            host = std::string_view(host.data() - 1, host.size() + 2);
        parts->host = original(host);
    }
    parts->path = original(view.encoded_path());
    if (view.has_query()) {
        const std::string_view query = view.encoded_query();
        parts->extra = std::string(text.substr(parseable.source[static_cast<std::size_t>(query.data() - base) - 1]));
    } else if (view.has_fragment()) {
        const std::string_view fragment = view.encoded_fragment();
        parts->extra = std::string(text.substr(parseable.source[static_cast<std::size_t>(fragment.data() - base) - 1]));
    }
    parts_ = std::move(parts);
    return true;
}

} // namespace net
