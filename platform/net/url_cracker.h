// The URL cracker: splits an address into scheme, user, password, host,
// port, path and extra information (query and fragment).
//
// Cracking is lenient about characters a strict URI may not hold (blanks,
// non-ASCII bytes, backslashes): they stay part of the component they stand
// in. Structure (where the scheme, authority, path, query and fragment begin)
// follows RFC 3986 as Boost.URL parses it.
//
// With the decode flag, every "%" and the two hexadecimal digits after it in
// the whole text are turned into their byte first, and the decoded text is
// then split: an encoded "?" or "#" therefore ends the path, and an encoded
// "/" separates segments. Components are returned as they stand in the text
// that was split (decoded or not); nothing is decoded twice.
//
// "file" addresses keep the POSIX form of a local path: the path is
// everything after "file:" less the two slashes that usually follow it, so
// file:///home/a/b.gif has the path /home/a/b.gif; such an address has no
// host and no extra information.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace net {

// The schemes the system recognises; everything else is kUnknown.
enum class UrlScheme {
    kUnknown,
    kFtp,
    kGopher,
    kHttp,
    kHttps,
    kFile,
    kNews,
    kMailto,
    kSocks,
};

// The kind of a scheme name, letter case ignored ("HTTP" is kHttp).
UrlScheme UrlSchemeFromName(std::string_view name);

// The port a scheme uses when the address names none; 0 when it has none.
int DefaultPortForScheme(UrlScheme scheme);

class CUrl {
public:
    // Flags of CrackUrl.
    static constexpr unsigned kNoFlags = 0;
    static constexpr unsigned kDecode = 1; // percent-decode the whole text first

    CUrl() = default;

    // Cracks `url`, of any length (pages write addresses far longer than the
    // 2083 characters old browsers took). Returns false, leaving every
    // component empty and the scheme kUnknown, when a "%" lacks its two
    // hexadecimal digits or decodes to a NUL byte (with kDecode), when it
    // has no scheme (a relative reference such as
    // images/a.gif or //host/a.gif), or when it is otherwise malformed (a
    // port that is not a number up to 65535, a broken authority).
    bool CrackUrl(std::string_view url, unsigned flags = kNoFlags);

    // The scheme as written (letter case kept), without its colon.
    const std::string& GetSchemeName() const { return parts_->schemeName; }
    UrlScheme GetScheme() const { return parts_->scheme; }
    const std::string& GetUserName() const { return parts_->user; }
    const std::string& GetPassword() const { return parts_->password; }
    // The host as written; an IPv6 literal keeps its brackets.
    const std::string& GetHostName() const { return parts_->host; }
    // The port the address names, or the scheme's default port when it names
    // none (0 for schemes without one).
    int GetPortNumber() const { return parts_->port; }
    // The path, from the first "/" after the authority up to the first "?"
    // or "#"; for schemes without an authority (mailto:, news:) the text
    // after the colon up to the first "?" or "#".
    const std::string& GetUrlPath() const { return parts_->path; }
    // The query and fragment with their leading "?" or "#"; empty when the
    // address has neither.
    const std::string& GetExtraInfo() const { return parts_->extra; }

private:
    struct Parts {
        UrlScheme scheme = UrlScheme::kUnknown;
        std::string schemeName;
        std::string user;
        std::string password;
        std::string host;
        int port = 0;
        std::string path;
        std::string extra;
    };
    // The parts of no address: every component empty.
    static const std::shared_ptr<const Parts>& NoParts();
    void Clear();
    bool Crack(std::string_view url, unsigned flags);

    // Shared, never changed: an address cracked once is kept for the
    // process and handed to every stage that cracks it again.
    std::shared_ptr<const Parts> parts_ = NoParts();
};

} // namespace net
