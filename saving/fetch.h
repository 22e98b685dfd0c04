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

// The first `limit` bytes of the resource (all of it when shorter) in
// `buffer`, replacing what it held; enough to tell its type. A resource
// fetched from the network stays in the download cache, so a FetchToFile
// of the same address that follows does not transfer it again.
bool FetchHead(const std::string& url, CByteBuffer& buffer, std::size_t limit);

// Copies the resource to `path`. A local file is copied only when nothing
// exists at `path` yet; a download likewise never replaces an existing file.
bool FetchToFile(const std::string& url, const std::string& path);

// Copies the resource to `path` through a shell::FileReplacement: whatever
// is at `path` (a file, a link) is replaced only once every byte is written,
// and stays as it was on failure.
bool FetchReplacing(const std::string& url, const std::string& path);

// Appends the network resource's bytes to `buffer`; on failure `buffer` is
// as it was.
bool DownloadToMemory(const std::string& url, CByteBuffer& buffer);

// Writes the network resource into a new file at `path`, in chunks of at
// most 1024 bytes. False, the existing file untouched, when something
// exists at `path`; false, with no file at `path`, when the transfer fails
// after the file was created or a write fails.
bool DownloadToFile(const std::string& url, const std::string& path);
