#include "platform/net/url_functions.h"

#include "platform/base/text.h"
#include "platform/net/kept_answers.h"
#include "platform/net/percent_coding.h"

#include <boost/url.hpp>
#include <idn2.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>

namespace {

namespace urls = boost::urls;

constexpr DWORD kKnownFlags = ICU_DECODE | ICU_NO_ENCODE;

bool IsControl(unsigned char c) { return c < 0x20 || c == 0x7F; }

// A byte that may not stand in an address as it is (RFC 3986 section 2).
bool IsUnsafe(unsigned char c)
{
    return c <= 0x20 || c >= 0x7F || (c != 0 && std::strchr("\"<>\\^`{|}", c) != nullptr);
}

// The scheme the text begins with as written ("" when it has none), RFC
// 3986 section 3.1.
std::string_view SchemeText(std::string_view text)
{
    if (text.empty() || !IsAsciiAlpha(text[0])) return {};
    for (std::size_t i = 1; i < text.size(); ++i) {
        char c = text[i];
        if (c == ':') return text.substr(0, i);
        if (!IsAsciiAlphanumeric(c) && c != '+' && c != '-' && c != '.') return {};
    }
    return {};
}

// The schemes whose addresses have a host and a hierarchical path, for which
// browsers read "\" as "/" (WHATWG URL, "special schemes").
bool IsSpecialScheme(std::string_view scheme)
{
    const std::string lower = AsciiLower(scheme);
    return lower == "http" || lower == "https" || lower == "ftp" || lower == "file"
        || lower == "ws" || lower == "wss";
}

// Makes a text as a page writes it readable as an RFC 3986 reference:
// unsafe bytes and stray "%" encoded, "\" read as "/" before the query for
// special schemes, "[" and "]" kept only inside the authority, every "#"
// after the first encoded. `inheritedSpecial` says whether a text without a
// scheme of its own is read under a special scheme (that of its base).
std::string PrepareAddress(std::string_view text, bool inheritedSpecial)
{
    text = TrimAsciiWhitespace(text);
    std::string_view scheme = SchemeText(text);
    const bool special = scheme.empty() ? inheritedSpecial : IsSpecialScheme(scheme);

    std::string out;
    out.reserve(text.size() + 16);
    std::size_t i = 0;
    if (!scheme.empty()) {
        out.append(text.substr(0, scheme.size() + 1));
        i = scheme.size() + 1;
    }
    auto isSlash = [&](char c) { return c == '/' || (special && c == '\\'); };
    bool inAuthority = false;
    if (i + 1 < text.size() && isSlash(text[i]) && isSlash(text[i + 1])) {
        out += "//";
        i += 2;
        inAuthority = true;
    }
    bool inQuery = false;
    bool inFragment = false;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        const unsigned char u = static_cast<unsigned char>(c);
        // Browsers drop every tab and line break of an address (WHATWG URL).
        if (c == '\t' || c == '\n' || c == '\r') continue;
        if (inAuthority && (isSlash(c) || c == '?' || c == '#')) inAuthority = false;
        if (c == '#' && !inFragment) {
            inFragment = true;
            out += c;
            continue;
        }
        if (c == '?' && !inFragment) inQuery = true;
        if (c == '\\' && special && !inQuery && !inFragment) {
            out += '/';
        } else if (c == '%') {
            if (net::PercentEscapeAt(text, i) >= 0) out += c;
            else net::AppendPercentEscape(out, u);
        } else if (c == '#' || IsUnsafe(u) || ((c == '[' || c == ']') && !inAuthority)) {
            net::AppendPercentEscape(out, u);
        } else {
            out += c;
        }
    }
    return out;
}

// Which escapes the result keeps decoded.
enum class Decode {
    None,
    SafeOnly,   // ICU_DECODE: decoded, then the unsafe ones encoded again
    UnsafeOnly, // ICU_NO_ENCODE: what would be encoded stays as it is
    All,        // both
};

Decode DecodeMode(DWORD flags)
{
    const bool decode = (flags & ICU_DECODE) != 0;
    const bool noEncode = (flags & ICU_NO_ENCODE) != 0;
    if (decode && noEncode) return Decode::All;
    if (decode) return Decode::SafeOnly;
    if (noEncode) return Decode::UnsafeOnly;
    return Decode::None;
}


// A byte RFC 3986 section 2.2 reserves as a delimiter: decoding its escape
// would change what the address means ("a%2Fb" is one segment, "a/b" two;
// "a%23b" a name, "a#b" a name and a fragment).
bool IsReserved(unsigned char c) { return c != 0 && std::strchr(":/?#[]@!$&'()*+,;=", c) != nullptr; }

// Decodes one run of consecutive escapes (already turned into bytes) as the
// mode asks, writing the escapes it keeps in upper-case hex. Escapes of
// controls, of reserved bytes, of "%" (which would start a new escape) and
// of "\" (which browsers read as "/") always stay: decoding them would
// change the address.
void AppendDecodedRun(std::string& out, const std::string& bytes, Decode mode)
{
    for (std::size_t at = 0; at < bytes.size();) {
        const unsigned char c = static_cast<unsigned char>(bytes[at]);
        if (c < 0x80) {
            bool decode = false;
            if (IsControl(c) || IsReserved(c) || c == '%' || c == '\\') decode = false;
            else if (IsUnsafe(c)) decode = mode == Decode::All || mode == Decode::UnsafeOnly;
            else decode = mode == Decode::All || mode == Decode::SafeOnly;
            if (decode) out += static_cast<char>(c);
            else net::AppendPercentEscape(out, c);
            ++at;
            continue;
        }
        const std::size_t length = Utf8SequenceLength(bytes, at);
        // U+FFFE and U+FFFF are no characters XML can hold, and the system
        // keeps addresses in XML: their escapes stay.
        const bool xmlChar = !(length == 3 && bytes.compare(at, 2, "\xEF\xBF") == 0 &&
                               static_cast<unsigned char>(bytes[at + 2]) >= 0xBE);
        const bool decode = length != 0 && xmlChar && (mode == Decode::All || mode == Decode::UnsafeOnly);
        if (decode) {
            out.append(bytes, at, length);
            at += length;
        } else {
            net::AppendPercentEscape(out, c);
            ++at;
        }
    }
}

std::string ApplyDecoding(std::string_view text, Decode mode)
{
    if (mode == Decode::None) return std::string(text);
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        if (net::PercentEscapeAt(text, i) < 0) {
            out += text[i++];
            continue;
        }
        std::string bytes;
        for (int byte; (byte = net::PercentEscapeAt(text, i)) >= 0; i += 3) bytes += static_cast<char>(byte);
        AppendDecodedRun(out, bytes, mode);
    }
    return out;
}

// A byte RFC 3986 section 2.3 calls unreserved.
bool IsUnreserved(char c)
{
    return IsAsciiAlphanumeric(c) || c == '-' || c == '.' || c == '_' || c == '~';
}

// RFC 3986 sections 6.2.2.1 and 6.2.2.2: escapes of unreserved bytes
// decoded, the hex digits of the others in upper case.
std::string NormalizeEscapes(std::string_view path)
{
    std::string out;
    out.reserve(path.size());
    for (std::size_t i = 0; i < path.size(); ++i) {
        const int byte = net::PercentEscapeAt(path, i);
        if (byte < 0) {
            out += path[i];
            continue;
        }
        const char c = static_cast<char>(byte);
        if (IsUnreserved(c)) out += c;
        else net::AppendPercentEscape(out, static_cast<unsigned char>(c));
        i += 2;
    }
    return out;
}

// RFC 3986 section 5.2.4, remove_dot_segments, on a path's text; ".."
// segments that would climb above the root are dropped ("/../g" is "/g").
std::string RemoveDotSegments(std::string_view input)
{
    std::string output;
    while (!input.empty()) {
        if (input.starts_with("../")) input.remove_prefix(3);
        else if (input.starts_with("./")) input.remove_prefix(2);
        else if (input.starts_with("/./")) input.remove_prefix(2);
        else if (input == "/.") input = "/";
        else if (input.starts_with("/../") || input == "/..") {
            input = input.size() == 3 ? std::string_view("/") : input.substr(3);
            const std::size_t last = output.rfind('/');
            output.erase(last == std::string::npos ? 0 : last);
        } else if (input == "." || input == "..") {
            input = {};
        } else {
            const std::size_t end = input.find('/', 1);
            const std::size_t length = end == std::string_view::npos ? input.size() : end;
            output.append(input.substr(0, length));
            input.remove_prefix(length);
        }
    }
    return output;
}

// Gives `address` the path `path` by rebuilding its text. Boost.URL 1.81's
// own path editing and normalisation are not used for this: they put "/."
// before a path beginning with "//" even after an authority, where nothing
// needs it, and normalising "s:/a/..//x" gives "s://x", whose "x" is then a
// host. Without an authority such a path is guarded here by "/.".
void ReplacePath(urls::url& address, std::string path)
{
    const std::string_view text = address.buffer();
    const std::string_view old = address.encoded_path();
    const std::size_t begin = static_cast<std::size_t>(old.data() - text.data());
    if (!address.has_authority() && path.starts_with("//")) path.insert(0, "/.");
    std::string rebuilt(text.substr(0, begin));
    rebuilt += path;
    rebuilt += text.substr(begin + old.size());
    if (auto parsed = urls::parse_uri(rebuilt)) address = urls::url(*parsed);
}

// RFC 3986 section 5.2.2 on the encoded texts of both addresses, dot
// segments removed from an absolute path. Boost.URL 1.81's own resolve is
// not used: it decodes "%2F" while it merges paths, so that
// "..%2F..%2Fx.gif" would climb two folders.
std::optional<urls::url> Resolve(const urls::url_view_base& base, const urls::url_view_base& reference)
{
    const urls::url_view_base* authorityFrom = &reference;
    std::string path(reference.encoded_path());
    const urls::url_view_base* queryFrom = &reference;
    if (!reference.has_scheme() && !reference.has_authority()) {
        authorityFrom = &base;
        if (path.empty()) {
            path = base.encoded_path();
            if (!reference.has_query()) queryFrom = &base;
        } else if (!path.starts_with('/')) {
            const std::string_view basePath = base.encoded_path();
            if (base.has_authority() && basePath.empty()) path.insert(0, "/");
            else path.insert(0, basePath.substr(0, basePath.rfind('/') + 1));
        }
    }
    if (path.starts_with('/')) path = RemoveDotSegments(path);
    if (!authorityFrom->has_authority() && path.starts_with("//")) path.insert(0, "/.");

    std::string text(reference.has_scheme() ? reference.scheme() : base.scheme());
    text += ':';
    if (authorityFrom->has_authority()) {
        text += "//";
        text += authorityFrom->encoded_authority();
    }
    text += path;
    if (queryFrom->has_query()) {
        text += '?';
        text += queryFrom->encoded_query();
    }
    if (reference.has_fragment()) {
        text += '#';
        text += reference.encoded_fragment();
    }
    auto parsed = urls::parse_uri(text);
    if (!parsed) return std::nullopt;
    return urls::url(*parsed);
}

std::optional<urls::url> ParseAbsolute(std::string_view text)
{
    const std::string prepared = PrepareAddress(text, false);
    auto parsed = urls::parse_uri(prepared);
    if (!parsed) return std::nullopt;
    return urls::url(*parsed);
}

// The key of a call: its decoding mode and its texts.
std::string KeyOf(DWORD flags, std::string_view first, std::string_view second = {})
{
    return net::AnswerKey(static_cast<char>('0' + static_cast<int>(DecodeMode(flags))), first, second);
}

bool CombineUrl(std::string_view base, std::string_view relative, std::string& combined, DWORD flags);
bool CanonicalizeUrl(std::string_view url, std::string& canonical, DWORD flags);

} // namespace

bool InternetCombineUrl(std::string_view base, std::string_view relative, std::string& combined,
                         DWORD flags)
{
    if (flags & ~kKnownFlags) return false;
    static net::KeptAnswers<std::string> answers;
    auto answer = answers.Get(KeyOf(flags, base, relative), [&]() -> std::optional<std::string> {
        std::string result;
        if (!CombineUrl(base, relative, result, flags)) return std::nullopt;
        return result;
    });
    if (!answer) return false;
    combined = std::move(*answer);
    return true;
}

namespace {

// A path segment that is not "." or ".." and of letters, digits and
// "-._~" alone: what combining and canonicalising leave as it is.
bool IsPlainSegment(std::string_view segment)
{
    if (segment.empty() || segment == "." || segment == "..") return false;
    for (char c : segment)
        if (!IsAsciiAlphanumeric(static_cast<unsigned char>(c)) && c != '-' && c != '.' && c != '_' && c != '~')
            return false;
    return true;
}

// True for the characters of an address's path that no flags make
// canonicalisation encode or decode: ASCII letters, digits and the
// delimiters a path may hold, but "%".
bool IsSettledPathCharacter(char c)
{
    return IsAsciiAlphanumeric(static_cast<unsigned char>(c))
           || (c != '\0' && std::strchr("-._~:/!$&'()*+,;=", c) != nullptr);
}

// The folder of `base` (up to its path's last "/") when CombinePlainPath
// may build on it; empty otherwise. The last base asked is remembered: a
// page resolves its references against one or two.
const std::string& PlainBaseFolder(std::string_view base, DWORD flags)
{
    thread_local std::string lastBase, lastFolder;
    thread_local DWORD lastFlags = 0;
    if (base == lastBase && flags == lastFlags) return lastFolder;
    lastBase = base;
    lastFlags = flags;
    lastFolder.clear();
    const std::size_t authority = base.rfind("http://", 0) == 0 ? 7 : base.rfind("https://", 0) == 0 ? 8 : 0;
    const std::size_t path = authority == 0 ? std::string_view::npos : base.find('/', authority);
    if (path == std::string_view::npos) return lastFolder;
    // No user information, query or fragment, and nothing that any flags
    // would write otherwise: the host may be an IPv6 address in brackets.
    const auto host = base.substr(authority, path - authority);
    const bool settledHost = std::all_of(host.begin(), host.end(), [](char c) {
        return IsAsciiAlphanumeric(static_cast<unsigned char>(c)) || c == '-' || c == '.' || c == ':' || c == '['
               || c == ']';
    });
    const auto rest = base.substr(path);
    std::string canonical;
    if (!settledHost || !std::all_of(rest.begin(), rest.end(), IsSettledPathCharacter)
        || !InternetCanonicalizeUrl(base, canonical, flags) || canonical != base)
        return lastFolder;
    lastFolder = base.substr(0, base.rfind('/') + 1);
    return lastFolder;
}

} // namespace

std::optional<std::string> CombinePlainPath(std::string_view base, std::string_view relative, DWORD flags)
{
    if (relative.empty() || relative.front() == '/' || (flags & ~kKnownFlags)) return std::nullopt;
    for (std::size_t start = 0;;) {
        const std::size_t slash = relative.find('/', start);
        const std::string_view segment = relative.substr(start, slash - start);
        // A last empty segment (a folder's trailing "/") is plain too.
        if (!IsPlainSegment(segment) && !(slash == std::string_view::npos && segment.empty())) return std::nullopt;
        if (slash == std::string_view::npos) break;
        start = slash + 1;
    }
    const std::string& folder = PlainBaseFolder(base, flags);
    if (folder.empty()) return std::nullopt;
    std::string combined;
    combined.reserve(folder.size() + relative.size());
    combined += folder;
    combined += relative;
    return combined;
}

bool InternetCanonicalizeUrl(std::string_view url, std::string& canonical, DWORD flags)
{
    if (flags & ~kKnownFlags) return false;
    static net::KeptAnswers<std::string> answers;
    auto answer = answers.Get(KeyOf(flags, url), [&]() -> std::optional<std::string> {
        std::string result;
        if (!CanonicalizeUrl(url, result, flags)) return std::nullopt;
        return result;
    });
    if (!answer) return false;
    canonical = std::move(*answer);
    return true;
}

namespace {

bool CombineUrl(std::string_view base, std::string_view relative, std::string& combined, DWORD flags)
{
    // A page's addresses are combined with a few bases: each is parsed once.
    static net::KeptAnswers<urls::url> bases;
    const std::optional<urls::url> baseAddress =
        bases.Get(net::AnswerKey('b', base), [&] { return ParseAbsolute(base); });
    if (!baseAddress) return false;
    const std::string referenceText =
        PrepareAddress(relative, IsSpecialScheme(baseAddress->scheme()));
    auto reference = urls::parse_uri_reference(referenceText);
    if (!reference) return false;
    auto result = Resolve(*baseAddress, *reference);
    if (!result) return false;
    combined = ApplyDecoding(result->buffer(), DecodeMode(flags));
    return true;
}

bool CanonicalizeUrl(std::string_view url, std::string& canonical, DWORD flags)
{
    auto address = ParseAbsolute(url);
    if (!address) return false;
    address->normalize_scheme();
    // Only hierarchical paths have dot segments; "mailto:" and "javascript:"
    // texts are left as they are.
    if (address->is_path_absolute()) {
        std::string path = RemoveDotSegments(NormalizeEscapes(address->encoded_path()));
        // Most paths are canonical already: they keep the text as parsed.
        if (path != address->encoded_path()) ReplacePath(*address, std::move(path));
    }
    if (address->has_authority() && address->encoded_path().empty()) address->set_path_absolute(true);
    // Escapes are normalised in every component, so that two spellings of
    // one address (a query's "%7e" and "~", "%2f" and "%2F") agree.
    canonical = ApplyDecoding(NormalizeEscapes(address->buffer()), DecodeMode(flags));
    return true;
}

} // namespace

bool FindAuthority(std::string_view url, std::size_t& begin, std::size_t& end)
{
    const std::string_view scheme = SchemeText(url);
    if (scheme.empty() || url.substr(scheme.size() + 1, 2) != "//") return false;
    begin = scheme.size() + 3;
    const char* ends = IsSpecialScheme(scheme) ? "/\\?#" : "/?#";
    end = url.find_first_of(ends, begin);
    if (end == std::string_view::npos) end = url.size();
    return true;
}

std::string RemoveUserInfo(std::string_view url, std::string* userInfo)
{
    if (userInfo) userInfo->clear();
    std::size_t begin = 0, end = 0;
    if (!FindAuthority(url, begin, end)) return std::string(url);
    const std::size_t at = url.substr(begin, end - begin).rfind('@');
    if (at == std::string_view::npos) return std::string(url);
    if (userInfo) *userInfo = std::string(url.substr(begin, at));
    return std::string(url.substr(0, begin)) + std::string(url.substr(begin + at + 1));
}

std::string ToAsciiHost(std::string_view url)
{
    std::size_t begin = 0, end = 0;
    if (!FindAuthority(url, begin, end)) return std::string(url);
    const std::string_view authority = url.substr(begin, end - begin);
    std::size_t hostBegin = authority.rfind('@');
    hostBegin = hostBegin == std::string_view::npos ? 0 : hostBegin + 1;
    std::size_t hostEnd = authority.size();
    const std::size_t colon = authority.rfind(':');
    if (colon != std::string_view::npos && colon >= hostBegin && authority.find(']', colon) == std::string_view::npos)
        hostEnd = colon;
    const std::string_view host = authority.substr(hostBegin, hostEnd - hostBegin);
    const bool plainAscii = std::all_of(host.begin(), host.end(), [](char c) {
        return static_cast<unsigned char>(c) < 0x80 && c != '%';
    });
    if (plainAscii || host.front() == '[') return std::string(url);

    const std::string decoded = ApplyDecoding(host, Decode::All);
    char* ascii = nullptr;
    int status = idn2_to_ascii_8z(decoded.c_str(), &ascii, IDN2_NFC_INPUT | IDN2_NONTRANSITIONAL);
    // As browsers, fall back to transitional processing for names that
    // the newer rules refuse.
    if (status == IDN2_DISALLOWED) status = idn2_to_ascii_8z(decoded.c_str(), &ascii, IDN2_NFC_INPUT | IDN2_TRANSITIONAL);
    if (status != IDN2_OK || !ascii) return std::string(url);
    std::string converted(url.substr(0, begin + hostBegin));
    converted += ascii;
    converted += url.substr(begin + hostEnd);
    std::free(ascii);
    return converted;
}

std::string SchemeOf(std::string_view url) { return AsciiLower(SchemeText(url)); }

std::string SchemeOfAddress(std::wstring_view text)
{
    while (!text.empty() && IsAsciiWhitespace(text.front())) text.remove_prefix(1);
    // A scheme and its colon are ASCII: the run of ASCII letters, digits and
    // scheme signs up to the first colon is all SchemeOf needs to see.
    std::string head;
    for (wchar_t c : text) {
        if (!IsAsciiAlphanumeric(c) && c != L'+' && c != L'-' && c != L'.' && c != L':') break;
        head += static_cast<char>(c);
        if (c == L':') break;
    }
    return SchemeOf(head);
}
