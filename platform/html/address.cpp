#include "platform/html/address.h"

#include "platform/com/text.h"

#include <boost/url/parse.hpp>
#include <boost/url/url.hpp>

namespace html {

namespace {

bool IsHex(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool IsSpace(wchar_t c)
{
    return c == L' ' || c == L'\t' || c == L'\n' || c == L'\r' || c == L'\f';
}

// The reference as an RFC 3986 reference: what a browser's URL parser
// accepts but RFC 3986 does not is percent-encoded.
std::string Repair(std::wstring_view reference)
{
    while (!reference.empty() && IsSpace(reference.front())) reference.remove_prefix(1);
    while (!reference.empty() && IsSpace(reference.back())) reference.remove_suffix(1);
    std::wstring cleaned;
    for (wchar_t c : reference)
        if (c != L'\t' && c != L'\n' && c != L'\r') cleaned += c;
    const std::string utf8 = Narrow(cleaned);

    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(utf8[i]);
        bool keep = c > 0x20 && c < 0x7F && c != '"' && c != '<' && c != '>' && c != '`'
                    && c != '{' && c != '}' && c != '|' && c != '\\' && c != '^';
        if (c == '%') keep = i + 2 < utf8.size() && IsHex(utf8[i + 1]) && IsHex(utf8[i + 2]);
        if (c == '\\') { out += '/'; continue; }
        if (keep) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

} // namespace

std::string ResolveAddress(const std::string& base, std::wstring_view reference)
{
    const std::string repaired = Repair(reference);
    if (repaired.empty()) return {};
    auto baseUrl = boost::urls::parse_uri(base);
    auto ref = boost::urls::parse_uri_reference(repaired);
    if (!baseUrl || !ref) return {};
    boost::urls::url result;
    if (!boost::urls::resolve(*baseUrl, *ref, result)) return {};
    // User information written in a page is neither sent nor kept (as
    // browsers refuse it for the resources of a page): no address the
    // system records or writes carries a password.
    result.remove_userinfo();
    // RFC 3986 removes ".." segments that would climb above the root
    // ("http://a/../g" is "http://a/g"); Boost.URL keeps them.
    if (result.has_authority()) {
        const std::string path(result.encoded_path());
        std::string_view rest = path;
        while (rest.substr(0, 4) == "/../") rest.remove_prefix(3);
        if (rest == "/..") rest = "/";
        if (rest.size() != path.size()) result.set_encoded_path(std::string(rest));
    }
    return std::string(result.buffer());
}

} // namespace html
