// Fuzzes the address functions with any bytes: the cracker with and without
// decoding, combining, canonicalising, and the relative path between two
// files. The first byte picks the flags; the rest is split at the first
// line break into two texts. Besides crashes and sanitizer reports, it
// checks what the functions promise about their results.
#include "platform/net/percent_coding.h"
#include "platform/net/url_cracker.h"
#include "platform/net/url_functions.h"
#include "platform/shell/relative_path.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

namespace {

void Expect(bool condition)
{
    if (!condition) std::abort();
}

// A path by its text with "." and ".." resolved and no trailing slash, so
// that a folder compares equal however it is written.
std::string Normal(const std::string& path)
{
    std::string normal = std::filesystem::path(path).lexically_normal().string();
    while (normal.size() > 1 && normal.back() == '/') normal.pop_back();
    return normal;
}

void Crack(std::string_view text, unsigned flags)
{
    net::CUrl url;
    if (url.CrackUrl(text, flags)) {
        Expect(!url.GetSchemeName().empty());
        Expect(net::UrlSchemeFromName(url.GetSchemeName()) == url.GetScheme());
        // Components are substrings of the text that was split: as it stands,
        // or decoded.
        std::string split(text);
        if (flags & net::CUrl::kDecode) Expect(net::PercentDecode(text, split));
        for (const std::string* part : {&url.GetSchemeName(), &url.GetHostName(), &url.GetUrlPath(),
                                        &url.GetExtraInfo(), &url.GetUserName(), &url.GetPassword()})
            Expect(split.find(*part) != std::string::npos);
        return;
    }
    // A failed crack leaves every component empty.
    Expect(url.GetScheme() == net::UrlScheme::kUnknown && url.GetSchemeName().empty() &&
           url.GetHostName().empty() && url.GetUrlPath().empty() && url.GetExtraInfo().empty() &&
           url.GetUserName().empty() && url.GetPassword().empty() && url.GetPortNumber() == 0);
}

void Canonicalize(std::string_view text, DWORD flags)
{
    std::string canonical = "unchanged";
    if (!InternetCanonicalizeUrl(text, canonical, flags)) {
        Expect(canonical == "unchanged");
        return;
    }
    // The canonical form is its own canonical form.
    if (flags == 0) {
        std::string again;
        Expect(InternetCanonicalizeUrl(canonical, again));
        Expect(again == canonical);
    }
}

void Combine(std::string_view base, std::string_view relative, DWORD flags)
{
    std::string combined = "unchanged";
    if (!InternetCombineUrl(base, relative, combined, flags)) {
        Expect(combined == "unchanged");
        return;
    }
    // The result is an absolute address.
    std::string canonical;
    if (flags == 0) Expect(InternetCanonicalizeUrl(combined, canonical));
}

void RelativePath(std::string_view from, std::string_view to)
{
    std::string relative = "unchanged";
    if (!PathRelativePathTo(relative, from, to)) {
        Expect(relative == "unchanged");
        return;
    }
    // "." or ".." when `to` names a folder on the way.
    Expect(relative == "." || relative == ".." || relative.starts_with("./") || relative.starts_with("../"));
    if (from.find('\0') != std::string_view::npos || to.find('\0') != std::string_view::npos) return;
    // Followed from the folder of `from`, the result leads to `to`.
    const std::filesystem::path folder = std::filesystem::path(std::string(from)).lexically_normal().parent_path();
    Expect(Normal((folder / relative).string()) == Normal(std::string(to)));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0) return 0;
    const std::uint8_t selector = data[0];
    const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
    const std::size_t split = text.find('\n');
    const std::string_view first = text.substr(0, split);
    const std::string_view second = split == std::string_view::npos ? std::string_view() : text.substr(split + 1);

    const DWORD flags = ((selector & 1) ? ICU_DECODE : 0) | ((selector & 2) ? ICU_NO_ENCODE : 0);
    Crack(text, net::CUrl::kNoFlags);
    Crack(text, net::CUrl::kDecode);
    Canonicalize(text, flags);
    Combine(first, second, flags);
    RelativePath(first, second);
    return 0;
}
