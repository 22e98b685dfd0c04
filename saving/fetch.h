// Fetching a resource's bytes, into memory or into a file, from the local
// disk ("file" addresses) or the network (the other recognised schemes).
//
// A fetch succeeds only when it has the whole resource: at least one byte,
// an HTTP success status (2xx), and a transfer that ended without an error
// and with every byte it announced. A failed fetch leaves nothing behind:
// a file it created is removed again. LastFetchError says why it failed.
//
// Bodies stream: the file routines copy a resource in chunks, never holding
// it whole, and a cancel (net/transfer_cancel.h) ends a copy between chunks.
//
// "file" addresses are read from disk only while a CLocalPageScope says the
// page being saved is itself a local file: a page from the web may not make
// the save copy local files (file:///etc/passwd) into its folder. Outside
// such a scope, and inside one made with false, they fail.
#pragma once

#include "saving/byte_buffer.h"

#include <cstddef>
#include <memory>
#include <string>

// Says, for the saves made on this thread while it lives, whether the page
// being saved is a local file. The save pipeline makes one around each save
// (true when the page's address has the "file" scheme). Scopes nest; the
// previous answer comes back when one ends.
class CLocalPageScope {
public:
    explicit CLocalPageScope(bool pageIsLocalFile);
    ~CLocalPageScope();
    CLocalPageScope(const CLocalPageScope&) = delete;
    CLocalPageScope& operator=(const CLocalPageScope&) = delete;

private:
    bool previous_;
};

// True inside a CLocalPageScope made with true on this thread.
bool IsSavingLocalPage();

// The local file that the decoded path of a "file" address names. A browser
// reading file: opens the path without its query and fragment (s.css?v=2
// is s.css); a "?" or "#" that is the file's own stays: the shortest
// reading that names a file wins, the browser's when none does.
std::string LocalFileOfUrlPath(const std::string& path);

// Why the last fetch of this thread failed ("the server answered HTTP 404",
// "cannot write /x/a.gif: No space left on device", "cancelled"); empty
// after a success, and after a failure for an address that names nothing
// to fetch (a scheme other than the recognised ones, such as data: or
// javascript:, or a local file while the page is not one).
const std::string& LastFetchError();

// Puts the resource's bytes in `buffer` (replacing what it held, for a
// local file; appending, for a download). False for an address that cannot
// be cracked, has no recognised scheme, or cannot be fetched whole.
bool FetchToMemory(const std::string& url, CByteBuffer& buffer);

// Copies the resource to `path`. A local file is copied only when nothing
// exists at `path` yet; a download likewise never replaces an existing file.
bool FetchToFile(const std::string& url, const std::string& path);

// Copies the resource to `path` through a shell::FileReplacement: whatever
// is at `path` (a file, a link) is replaced only once every byte is written,
// and stays as it was on failure.
bool FetchReplacing(const std::string& url, const std::string& path);

// For a resource whose saved copy is written later (a style sheet, once the
// files it names have their names): a download is checked as FetchToFile
// would check it (a success status, at least one byte, every byte it
// announced) and only an empty file is made at `path`, the body waiting in
// the download cache for FillReservation; `reserved` is then true. Any
// other resource (a local file) is copied to `path` at once, as by
// FetchToFile, and `reserved` is false. False, with no file at `path`, when
// the resource cannot be fetched whole or the file cannot be made;
// LastFetchError says why.
bool FetchOrReserve(const std::string& url, const std::string& path, bool& reserved);

// Gives the empty file FetchOrReserve made at `path` the bytes of `url`, as
// the download cache holds them (without a copy where it can). A file at
// `path` that is no longer empty is left alone, and the call fails. False,
// with the reservation gone, when the bytes cannot be had or written;
// LastFetchError says why.
bool FillReservation(const std::string& url, const std::string& path);

// A resource read in parts, from the disk or the network under the rules
// above, so that a saver can look at its start before it names the file
// and copy the rest without holding it whole. Used by one thread. A failed
// open or read sets LastFetchError.
class CResourceStream {
public:
    // Opens `url`; IsOpen() says whether it can be read (an address that
    // cannot be cracked, has no recognised scheme, an HTTP error status or a
    // missing file cannot). With kCachedOnly a network resource is read
    // only as the download cache holds it: nothing is transferred for it.
    enum Origin { kAnywhere, kCachedOnly };
    explicit CResourceStream(const std::string& url, Origin origin = kAnywhere);
    ~CResourceStream();
    CResourceStream(const CResourceStream&) = delete;
    CResourceStream& operator=(const CResourceStream&) = delete;

    bool IsOpen() const;
    // True when the bytes come from the download cache, which holds them
    // whole: StreamToNewFile then copies them from there, whatever was read.
    bool ReadsFromCache() const;
    // Reads up to `count` bytes into `out`; `read` gets the count, 0 at the
    // end. False when the read fails (a transfer cut short, a read error, a
    // cancel).
    bool Read(void* out, std::size_t count, std::size_t& read);

private:
    friend bool StreamToNewFile(CResourceStream&, const CByteBuffer&, const std::string&);
    struct Reader;
    std::unique_ptr<Reader> reader_;
};

// Writes `head` (what was read of `stream` so far, from its start) and the
// rest of `stream` into a new file at `path`: a local file's in chunks, a
// download's as the download cache holds it whole (net/internet.h,
// InternetSaveBodyAs: without a copy where it can). False, with no file
// left at `path`, when the file cannot be created, a read or a write fails,
// or nothing came at all; LastFetchError says why.
bool StreamToNewFile(CResourceStream& stream, const CByteBuffer& head, const std::string& path);

// Appends the network resource's bytes to `buffer`; on failure `buffer` is
// as it was.
bool DownloadToMemory(const std::string& url, CByteBuffer& buffer);

// Writes the network resource into a new file at `path`, as the download
// cache holds it (without a copy where it can). False, the existing file untouched, when something
// exists at `path`; false, with no file at `path`, when the transfer fails
// after the file was created or a write fails.
bool DownloadToFile(const std::string& url, const std::string& path);
