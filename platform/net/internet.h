// Downloads the way the saving stage calls them: a root handle carrying the
// user agent, a request handle per address, and reads of what is available.
//
// A request for an address the download cache holds (the browser layer
// transferred it while loading the page) is served from the cache without a
// new transfer. Any other request is transferred whole by InternetOpenUrl
// (HTTP and HTTPS only, with the options every transfer of the layer shares:
// bounded redirects, verified TLS, connect and stall time-outs, proxies from
// the environment) and stored in the cache; reads then hand its bytes out in
// chunks. Bodies over 1 MiB wait in a cache file, not in memory.
//
// Handles are used by one thread at a time; different handles may be used
// on different threads.
#pragma once

#include "platform/base/integer_types.h"

#include <cstddef>
#include <cstdint>
#include <string>

using DWORD_PTR = std::uintptr_t;

struct InternetHandle;
using HINTERNET = InternetHandle*;

// Access types of InternetOpen.
constexpr DWORD INTERNET_OPEN_TYPE_PRECONFIG = 0; // proxies from the environment
constexpr DWORD INTERNET_OPEN_TYPE_DIRECT = 1;    // no proxy

// Flags of InternetOpenUrl.
constexpr DWORD INTERNET_FLAG_RELOAD = 0x80000000;    // transfer again even when the cache holds the address
constexpr DWORD INTERNET_FLAG_NEED_FILE = 0x00000010; // accepted; every body can be read whole
constexpr DWORD INTERNET_FLAG_FROM_CACHE = 0x01000000; // only what the download cache holds: no transfer

// A root handle for requests made with `agent` as their User-Agent. Null
// when `agent` is empty or the access type is unknown.
HINTERNET InternetOpen(const std::string& agent, DWORD accessType, const char* proxy,
                       const char* proxyBypass, DWORD flags);

// Opens `url` on a root handle: the response is known when it returns.
// The address is sent in its canonical, percent-encoded form
// (InternetCanonicalizeUrl without flags), so "a b.gif" asks for
// "a%20b.gif" as a browser would.
// `headers` (may be null, `headersLength` bytes; 0 for a NUL-terminated
// text) are sent as extra request lines ("Name: value\r\n..."). Null when
// the address cannot be fetched at all (a scheme other than http: and
// https:, a host that does not answer, a time-out before any response);
// InternetLastErrorText() then says why. An HTTP error status is a response
// like any other: ask InternetQueryStatusCode. With INTERNET_FLAG_FROM_CACHE
// an address the cache does not hold is null too, and nothing is sent.
HINTERNET InternetOpenUrl(HINTERNET root, const std::string& url, const char* headers,
                          DWORD headersLength, DWORD flags, DWORD_PTR context);

// The HTTP status of the response (200, 404...). False for a root handle.
bool InternetQueryStatusCode(HINTERNET request, DWORD* status);

// Announces in `*available` how many bytes the next read can deliver at
// once: 0 at the end of a body that arrived whole. False (with `*available`
// 0) at the end of a body whose transfer ended with an error or short of its
// announced length, and for an invalid handle.
bool InternetQueryDataAvailable(HINTERNET request, DWORD* available, DWORD flags, DWORD_PTR context);

// Reads up to `toRead` bytes into `buffer`; `*read` gets the count, 0 at the
// end of the body. At the end of a body cut short it returns false.
bool InternetReadFile(HINTERNET request, void* buffer, DWORD toRead, DWORD* read);

// Puts the whole body of a request (from its first byte, whatever was read
// so far) in a new file at `path`, without the bytes passing through the
// caller: a body the download cache holds in a file becomes the file at
// `path` when both are on one file system, and is copied by the kernel
// otherwise; one held in memory is written in one go. The file at `path`
// must not be written in place afterwards: it may be the cache's copy. True
// once the file holds every byte. False, with no file left at `path`, when
// something exists there, the file cannot be made or written, the transfer
// ended short (as InternetQueryDataAvailable reports it) or a cancel came;
// InternetLastErrorText() then says why ("cannot write PATH: No space left
// on device").
bool InternetSaveBodyAs(HINTERNET request, const std::string& path);

// Closes a root or request handle; false for a handle that is not open.
// Requests stay usable when their root is closed first.
bool InternetCloseHandle(HINTERNET handle);

// Why this thread's last failed call failed ("Couldn't connect to server",
// "Transfer closed with 2000 bytes remaining to read", "cancelled"); empty
// after a call that succeeded.
std::string InternetLastErrorText();
