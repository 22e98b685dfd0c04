// Address functions: combining a base address with a relative one and
// putting an address into canonical form, on Boost.URL.
//
// Addresses are narrow text (UTF-8). There is no length limit: the result
// strings grow as needed, so an address is never refused for its length.
//
// Characters that may not stand in an address (blanks, controls, non-ASCII,
// `"<>\^`{|}`, a "%" that starts no escape) are percent-encoded before the
// text is parsed, so that addresses as pages write them are accepted. For
// the schemes with a host and a path (http, https, ftp, file, ws, wss) a "\"
// before the query counts as "/", as browsers read it (WHATWG URL).
#pragma once

#include "platform/base/integer_types.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Percent escape sequences of the result are decoded where that keeps the
// address's meaning. Escapes of reserved characters (RFC 3986 section 2.2:
// "%2F", "%3F", "%23"...), of "%" and "\" stay encoded, since decoded they
// would delimit or escape; so do escapes of control characters and escapes
// whose bytes are not UTF-8, which would put bytes into the address that no
// text can carry.
constexpr DWORD ICU_DECODE = 0x10000000;
// Characters that may not stand in an address are left as they are in the
// result instead of being percent-encoded.
constexpr DWORD ICU_NO_ENCODE = 0x20000000;

// Resolves `relative` against the absolute address `base` (RFC 3986 section
// 5.2, with dot segments removed, also those that would climb above the
// root). `relative` may itself be absolute; it then replaces the base.
// Returns false, leaving `combined` unchanged, when `base` has no scheme or
// either text cannot be read as an address, or `flags` holds other bits
// than ICU_DECODE and ICU_NO_ENCODE.
bool InternetCombineUrl(std::string_view base, std::string_view relative, std::string& combined,
                         DWORD flags = 0);

// Puts an absolute address into canonical form: the scheme in lower case,
// dot segments removed from the path, an empty path after a host written as
// "/", escapes of unreserved characters decoded and the others in upper
// case, unsafe characters encoded unless ICU_NO_ENCODE, escapes decoded with
// ICU_DECODE. Without flags the result is the form an address is fetched
// by, as browsers send it: blanks, quotes and non-ASCII text (as UTF-8)
// percent-encoded. Returns false, leaving `canonical` unchanged, for a text that
// is not an absolute address (one without a scheme, such as "img/a.gif") or
// for unknown flags.
bool InternetCanonicalizeUrl(std::string_view url, std::string& canonical, DWORD flags = 0);

// `relative` resolved against `base` as InternetCombineUrl followed by
// InternetCanonicalizeUrl, both with `flags`, would resolve it, for the
// common case they leave as written: path segments of letters, digits and
// "-._~" (no "." or ".." segment, no empty one but a last) below the folder
// of an http or https address that is its own canonical form, has no user
// information, query or fragment and no character that flags would encode
// or decode. Nullopt for anything else, which is to be resolved in full.
std::optional<std::string> CombinePlainPath(std::string_view base, std::string_view relative, DWORD flags = 0);

// The span of an address's authority (what follows "scheme://" up to the
// path, query or fragment), as offsets into `url`; false when it has none.
bool FindAuthority(std::string_view url, std::size_t& begin, std::size_t& end);

// `url` without its user information ("user:password@" in the authority),
// for every address that is written or shown. `userInfo` (may be null) gets
// what was removed, without the "@". An address without one comes back
// unchanged.
std::string RemoveUserInfo(std::string_view url, std::string* userInfo = nullptr);

// `url` with its host in the ASCII form the DNS uses. A host holding
// non-ASCII text, written as it is or percent-encoded, is converted the way
// browsers do (UTS #46 non-transitional processing, on libidn2), so
// http://b\xC3\xBCcher.example/ is requested as http://xn--bcher-kva.example/.
// Any other address, and one whose host cannot be converted, comes back
// unchanged (its transfer then fails with libcurl's reason).
std::string ToAsciiHost(std::string_view url);

// The scheme `url` begins with (RFC 3986 section 3.1), in lower case,
// without its colon: "http" for "HTTP://a/"; "" for a relative reference
// ("img/a.gif", "//host/a.gif") and for text before a colon that cannot
// be a scheme ("a b:c", ":x"). Blanks before it are not skipped.
std::string SchemeOf(std::string_view url);

// The scheme an address as a page writes it begins with (RFC 3986 section
// 3.1), in lower case, leading blanks skipped: "http" for " HTTP://a/",
// "data" for "data:,x"; "" for a relative reference ("img/a.gif",
// "//host/a.gif").
std::string SchemeOfAddress(std::wstring_view text);
