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
    const std::string& GetSchemeName() const { return schemeName_; }
    UrlScheme GetScheme() const { return scheme_; }
    const std::string& GetUserName() const { return user_; }
    const std::string& GetPassword() const { return password_; }
    // The host as written; an IPv6 literal keeps its brackets.
    const std::string& GetHostName() const { return host_; }
    // The port the address names, or the scheme's default port when it names
    // none (0 for schemes without one).
    int GetPortNumber() const { return port_; }
    // The path, from the first "/" after the authority up to the first "?"
    // or "#"; for schemes without an authority (mailto:, news:) the text
    // after the colon up to the first "?" or "#".
    const std::string& GetUrlPath() const { return path_; }
    // The query and fragment with their leading "?" or "#"; empty when the
    // address has neither.
    const std::string& GetExtraInfo() const { return extra_; }

private:
    void Clear();
    bool Crack(std::string_view url, unsigned flags);

    UrlScheme scheme_ = UrlScheme::kUnknown;
    std::string schemeName_;
    std::string user_;
    std::string password_;
    std::string host_;
    int port_ = 0;
    std::string path_;
    std::string extra_;
};

} // namespace net
