// The page loader: what the browser does with an address before its user
// saves the page.
//
// 1. The page's bytes are fetched (http:, https:) or read from disk (file:).
// 2. They are decoded (charset sniffing, charset.h) and parsed into an
//    HtmlDocument.
// 3. Its subresources (images, linked style sheets, external scripts, frames
//    and inline frames) are loaded in parallel through one TransferQueue,
//    each result recorded on the document. A frame's document is loaded the
//    same way, recursively, while the transfers of its parent still run.
//
// Every body goes through the download cache, so the saving stage reads what
// the browser already has. A page or frame document, or a style sheet,
// longer than the text bound (net/content_limits.h) is not read: the
// document is HtmlDocument::Unread, the sheet has no text, and either is
// saved from its bytes unchanged.
//
// While a TransferCancelScope (net/transfer_cancel.h) of the calling thread
// says so, loading stops within a tenth of a second with LoadCancelled.
//
// Rules a browser keeps, kept here too:
// - credentials in the page's address (http://user:password@host/) are
//   taken out of it first (net/credentials.h): they go to the page's own
//   origin only, and no document address carries them;
// - a page from the web never reads file: addresses (the element stays
//   not loaded); a file: page reads its file: subresources from disk;
// - frames nest at most kMaxFrameDepth deep, at most kMaxFrameDocuments
//   of them for one page, and a frame whose address is that of its own
//   document or of one it is nested in is not loaded;
// - a frame whose document comes from another origin (scheme, host, port)
//   than its parent's is marked unreachable; its own subresources are not
//   loaded, since nothing can look inside it.
#pragma once

#include "platform/html/html_document.h"
#include "platform/net/download_cache.h"
#include "platform/net/transfer.h"

#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

namespace html {

// A page that could not be loaded; what() is a one-line reason naming the
// address ("cannot load http://x/: the server answered HTTP 404").
class PageLoadError : public std::runtime_error {
public:
    enum class Cause {
        Address,   // no address, or one of a scheme that cannot be loaded
        Transfer,  // no answer: refused connection, broken transfer, missing file
        Tls,       // the https peer was not trusted, or TLS failed
        Status,    // the server answered an error status (Status())
    };
    explicit PageLoadError(const std::string& what, Cause cause = Cause::Address, long status = 0)
        : std::runtime_error(what), cause_(cause), status_(status) {}

    Cause GetCause() const { return cause_; }
    long Status() const { return status_; }

private:
    Cause cause_;
    long status_;
};

// Loading was cancelled by the user (or the caller's time bound).
class LoadCancelled : public PageLoadError {
public:
    explicit LoadCancelled(const std::string& what) : PageLoadError(what, Cause::Transfer) {}
};

// Told, about ten times a second while the transfers of a page run, how far
// they have come.
using LoadProgress = std::function<void(const net::TransferProgress&)>;

// What makes a page's documents.
enum class Engine {
    // Gumbo parses what the transfers fetched; no script runs.
    Builtin,
    // Headless Chromium runs the page; each frame's DOM after its scripts
    // becomes a document, and the bodies Chromium received go into the
    // download cache (live_page_loader.h).
    Chromium,
};

// How a load treats what the browser already has and the page's server.
struct LoadOptions {
    Engine engine = Engine::Builtin;
    // False: the page's scripts are left out of its documents (script
    // elements and event handler attributes), so a saved copy runs none.
    bool scripts = true;
    // The longest the live engine waits for the page to load and go quiet
    // before it takes the page as it stands; 0 for its own bound (the
    // transfer timeout).
    std::chrono::milliseconds settleLimit {0};
    // Hears a line the user should read about how the load went (a page
    // taken as it stands); may be empty.
    std::function<void(const std::string&)> notice;
    // False: every address is fetched anew, not taken from the download cache.
    bool useCache = true;
    // Given to the page's own origin (scheme, host, port) when its server
    // asks, never to another; empty for none.
    std::string user;
    std::string password;
    // Hears how the transfers go; may be empty.
    LoadProgress progress;
};

// How deep frames may nest: the page's own frames are at depth 1.
constexpr int kMaxFrameDepth = 16;
// How many frame documents one page may bring in, all levels together: the
// depth bound alone lets a page that frames many pages, each framing many,
// grow without end.
constexpr int kMaxFrameDocuments = 1000;

// The address a user's input names: an address with a scheme as it stands;
// a local path (absolute or relative to the working folder) as the file:
// address of its absolute path. Raises PageLoadError for a text that is
// neither.
std::string PageAddressFor(const std::string& input);

// Loads the page at `address` (see PageAddressFor) with everything a browser
// loads for it, by the options' engine. Raises PageLoadError when the page
// itself cannot be had (bad address, unsupported scheme, refused
// connection, HTTP error status, missing file, a browser that fails);
// failed subresources only leave their elements not loaded. Raises
// LoadCancelled when a cancel stops it. With the cache in use, a page that
// a browser of this process shows (ShowDocument) is not loaded again: its
// document is the one shown.
ComPtr<HtmlDocument> LoadPage(const std::string& address, const LoadOptions& options = {});

// What browsers of this process show, by the address each was asked for
// and the one its document has: ShowDocument holds `document` until
// HideDocument lets it go.
void ShowDocument(const std::string& address, const ComPtr<HtmlDocument>& document);
void HideDocument(const ComPtr<HtmlDocument>& document);

// A document the live engine made, and the encoding its page had (the
// environment of its sheets).
struct MadeDocument {
    ComPtr<HtmlDocument> document;
    std::string encoding;
};
// The made document a frame element's address names; one without a
// document where there is none.
using MadeDocuments = std::function<MadeDocument(const std::string& url)>;

// Loads what `page` lists, and what its frames' documents list, as LoadPage
// does, but that a frame's document is taken from `made` when it has one
// (such a frame is reachable whatever its origin: the browser that made it
// read it). Raises LoadCancelled when a cancel stops it.
void LoadDocumentFiles(const MadeDocument& page, const LoadOptions& options, const MadeDocuments& made);

// Fetches one resource as the browser fetches it for the page at `pageUrl`:
// http: and https: through the transfers, file: only for a file: page,
// data: decoded; credentials of `options` only for the page's origin. Null
// for an address of another scheme; otherwise the response, which may be a
// failed one.
std::shared_ptr<const net::CachedResponse> FetchResource(const std::string& url,
                                                         const std::string& pageUrl,
                                                         const LoadOptions& options = {});

} // namespace html
