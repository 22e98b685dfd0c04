// The browser's addresses: resolution for the document model (RFC 3986 with
// the repairs a browser makes to addresses written in pages, on the net
// layer), origins, and what file: and data: addresses name.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace html {

// Resolves `reference` as written in a page against the absolute address
// `base`, with the net layer's combination and canonical form (platform/net
// url_functions.h, no flags): leading and trailing blanks dropped, tabs and
// line breaks removed, characters an address cannot hold (spaces, non-ASCII
// text as UTF-8, quotes, a lone '%') percent-encoded, and escapes that
// delimit ("%2F", "%3F", "%23") kept; user information ("user:password@")
// is dropped. The result is the address the page loads from. Returns ""
// when `reference` is blank or either address cannot be read.
std::string ResolveAddress(const std::string& base, std::wstring_view reference);

// True when both addresses have the same origin (scheme, host and port,
// letter case ignored; every file: address shares one). False when either
// is no absolute address with a host.
bool SameOrigin(const std::string& a, const std::string& b);

// The local path of a file: address (percent escapes decoded, query and
// fragment dropped), or "" when it is not one, names another host than
// "localhost", or decodes to a NUL byte or a relative path.
std::string PathOfFileUrl(const std::string& url);

// The file: address of an absolute local path, percent-encoding what an
// address may not hold.
std::string FileUrlOfPath(const std::string& path);

// Standard base64 (RFC 4648 section 4) decoded as browsers read it in data:
// addresses (and as the DevTools protocol sends bodies): blanks and "=" are
// skipped; nullopt when another character outside the alphabet is there.
std::optional<std::string> DecodeBase64(std::string_view payload);

// What a data: address (RFC 2397) holds.
struct DataAddressContent {
    std::string mediaType;  // as written; "text/plain;charset=US-ASCII" when it names none
    std::string bytes;
};

// The content of the data: address `url` (its fragment ignored, escapes
// decoded leniently, base64 decoded with blanks and "=" skipped); nullopt
// when it is no data: address, has no comma, or its base64 holds another
// character.
std::optional<DataAddressContent> DecodeDataAddress(std::string_view url);

} // namespace html
