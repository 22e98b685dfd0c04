#include "platform/html/page_loader.h"

#include "platform/base/text.h"
#include "platform/html/address.h"
#include "platform/html/charset.h"
#include "platform/html/document_type.h"
#include "platform/html/live_page_loader.h"
#include "platform/html/style_sheet_text.h"
#include "platform/net/content_limits.h"
#include "platform/net/credentials.h"
#include "platform/net/transfer.h"
#include "platform/net/transfer_cancel.h"
#include "platform/net/url_functions.h"
#include "platform/shell/file_calls.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <mutex>
#include <utility>
#include <vector>

namespace html {
namespace {

using Response = std::shared_ptr<const net::CachedResponse>;
using Handler = std::function<void(const Response&)>;

// Bytes of an image read for its format and intrinsic size.
constexpr std::size_t kImageHeadBytes = 256 * 1024;
// Bytes of a frame's answer read to tell an HTML document from a file.
constexpr std::size_t kSniffBytes = 512;

std::string WithoutFragment(const std::string& url) { return url.substr(0, url.find('#')); }

// A body was had: complete, and for HTTP with a success status.
bool Loaded(const Response& response)
{
    return response && net::FailureOf(*response).empty();
}

// Why a load failed, for the document's record: "" for an address the
// browser does not load (another scheme, a local file named by a page from
// the web), which is no failure.
std::string FailureReason(const Response& response)
{
    return response ? net::FailureOf(*response) : std::string();
}

// Reads a local file into the cache (once per address), as a response
// without a status. A missing or unreadable file gives an incomplete one.
Response ReadFileResponse(const std::string& url, bool useCache)
{
    if (Response cached = useCache ? net::DownloadCache::Instance().Lookup(url) : nullptr) return cached;
    net::CachedResponse response;
    response.url = url;
    net::BodyWriter body;
    std::string path = PathOfFileUrl(url);
    // Only a regular file is read, as the save reads it: a FIFO would wait
    // for a writer forever, a device never end.
    shell::FileHandle file = path.empty() ? shell::FileHandle() : shell::OpenFileForReading(path);
    if (path.empty()) {
        response.error = "not a local file address";
    } else if (!file.IsValid()) {
        response.error = errno == EISDIR   ? "is a folder, not a file"
                         : errno == EINVAL ? "not a regular file"
                                           : std::strerror(errno);
    } else {
        char buffer[64 * 1024];
        std::size_t got = 0;
        bool read = true;
        bool stored = true;
        while ((read = shell::ReadFile(file, buffer, sizeof buffer, got)) && got > 0)
            if (!(stored = body.Append(buffer, got))) break;
        stored = stored && body.Flush();
        if (!read) response.error = std::strerror(errno);
        else if (!stored) response.error = "the body could not be stored (disk full?)";
        else response.complete = true;
    }
    response.body = body.Finish();
    net::DownloadCache::Instance().Store(std::move(response));
    return net::DownloadCache::Instance().Lookup(url);
}

// A data: address (RFC 2397) as the response a browser makes of it; null
// when the address is malformed.
Response DataResponse(const std::string& url)
{
    auto content = DecodeDataAddress(url);
    if (!content) return nullptr;
    auto response = std::make_shared<net::CachedResponse>();
    response->url = url;
    response->complete = true;
    response->contentType = std::move(content->mediaType);
    net::BodyWriter body;
    if (!body.Append(content->bytes.data(), content->bytes.size())) return nullptr;
    response->body = body.Finish();
    return response;
}

// What the loader knows about one document while its loads run.
struct DocumentContext {
    std::string url;      // the document's address (after redirects)
    std::string encoding; // what its bytes were decoded from
    int depth = 0;        // 0 for the page, 1 for its frames...
    // Addresses (without fragment) of this document and those it is nested in.
    std::vector<std::string> lineage;

    bool FromFile() const { return SchemeOf(url) == "file"; }
};

ComPtr<HtmlDocument> ParseResponse(const Response& response, const std::string& url,
                                   std::string* encoding, bool withScripts)
{
    if (!net::FitsTextBound(response->body->Size())) return HtmlDocument::Unread(url);
    std::string bytes = response->body->ReadAll();
    SniffedEncoding sniffed = SniffHtmlEncoding(bytes, response->contentType);
    *encoding = sniffed.encoding;
    // The parser reads UTF-8: the bytes go once decoded, and no wide copy
    // of the page is made.
    std::string text = DecodeTextToUtf8(bytes, sniffed.encoding);
    std::string().swap(bytes);
    return HtmlDocument::ParseUtf8(std::move(text), url, withScripts);
}

class Loader {
public:
    // Credentials go to the origin of `pageUrl` only.
    Loader(const LoadOptions& options, const std::string& pageUrl, MadeDocuments made = {});

    ComPtr<HtmlDocument> LoadTop(const std::string& address);
    void LoadMade(const MadeDocument& page);
    Response FetchOne(const std::string& url, bool allowFile);

private:
    void Request(const std::string& url, bool allowFile, Handler handler);
    void LoadSubresources(const ComPtr<HtmlDocument>& document, const DocumentContext& context);
    void Load(const ComPtr<HtmlDocument>& document, const DocumentContext& context,
              const Subresource& resource);
    void LoadFrame(const ComPtr<HtmlDocument>& parent, const DocumentContext& context,
                   const Subresource& frame);

    bool useCache_;
    bool withScripts_;
    MadeDocuments made_;
    net::TransferQueue queue_;
    // Frame documents made so far for this page.
    int frameDocuments_ = 0;
};

Loader::Loader(const LoadOptions& options, const std::string& pageUrl, MadeDocuments made)
    : useCache_(options.useCache), withScripts_(options.scripts), made_(std::move(made))
{
    if (options.progress) queue_.SetProgress(options.progress);
    queue_.SetUseCache(options.useCache);
    queue_.SetCredentials({options.user, options.password,
                           [pageUrl](const std::string& url) { return SameOrigin(pageUrl, url); }});
}

Response Loader::FetchOne(const std::string& url, bool allowFile)
{
    Response response;
    Request(WithoutFragment(url), allowFile, [&response](const Response& r) { response = r; });
    queue_.Run();
    return response;
}

void Loader::Request(const std::string& url, bool allowFile, Handler handler)
{
    std::string scheme = SchemeOf(url);
    if (scheme == "http" || scheme == "https") {
        queue_.Add(url, std::move(handler));
    } else if (scheme == "file" && allowFile) {
        handler(ReadFileResponse(url, useCache_));
    } else if (scheme == "data") {
        handler(DataResponse(url));
    } else if (Response kept = useCache_ && scheme == "blob" ? net::DownloadCache::Instance().Lookup(url) : nullptr) {
        // A blob: address lives in the browser that made it; the live
        // engine keeps what it received from one.
        handler(kept);
    } else {
        // Another scheme, or file: named by a page from the web.
        handler(nullptr);
    }
}

void Loader::LoadSubresources(const ComPtr<HtmlDocument>& document,
                              const DocumentContext& context)
{
    for (const Subresource& resource : document->Subresources()) Load(document, context, resource);
}

void Loader::Load(const ComPtr<HtmlDocument>& document, const DocumentContext& context,
                  const Subresource& resource)
{
    const bool allowFile = context.FromFile();
    const std::size_t handle = resource.handle;
    const std::string url = WithoutFragment(resource.url);
    switch (resource.kind) {
    case SubresourceKind::Image:
        Request(url, allowFile, [document, handle](const Response& r) {
            if (!Loaded(r)) return document->SetFailed(handle, FailureReason(r));
            std::string head(std::min<std::uint64_t>(r->body->Size(), kImageHeadBytes), '\0');
            head.resize(r->body->Read(0, head.data(), head.size()));
            document->SetImageLoaded(handle, r->body->Size(), head, r->contentType);
        });
        break;
    case SubresourceKind::StyleSheet: {
        // An imported sheet falls back on its importer's encoding, any
        // other on its document's (CSS Syntax 3).
        const std::string environment =
            resource.referrerEncoding.empty() ? context.encoding : resource.referrerEncoding;
        Request(url, allowFile, [this, document, handle, context, environment](const Response& r) {
            if (!Loaded(r)) return document->SetFailed(handle, FailureReason(r));
            for (const Subresource& named : document->SetStyleSheetText(handle, ReadStyleSheet(*r, environment)))
                Load(document, context, named);
        });
        break;
    }
    case SubresourceKind::Script:
        Request(url, allowFile, [document, handle](const Response& r) {
            if (!Loaded(r)) return document->SetFailed(handle, FailureReason(r));
            document->SetScriptLoaded(handle);
        });
        break;
    case SubresourceKind::Other:
        Request(url, allowFile, [document, handle](const Response& r) {
            if (!Loaded(r)) return document->SetFailed(handle, FailureReason(r));
            document->SetFileLoaded(handle);
        });
        break;
    case SubresourceKind::Frame:
    case SubresourceKind::InlineFrame:
        LoadFrame(document, context, resource);
        break;
    }
}

DocumentContext ChildContext(const DocumentContext& parent, const std::string& url, const std::string& encoding)
{
    DocumentContext child;
    child.url = url;
    child.encoding = encoding;
    child.depth = parent.depth + 1;
    child.lineage = parent.lineage;
    child.lineage.push_back(WithoutFragment(url));
    return child;
}

// True when `address` is that of the document or of one it is nested in.
bool NestsInItself(const DocumentContext& context, const std::string& address)
{
    const std::string plain = WithoutFragment(address);
    return std::find(context.lineage.begin(), context.lineage.end(), plain) != context.lineage.end();
}

void Loader::LoadFrame(const ComPtr<HtmlDocument>& parent, const DocumentContext& context,
                       const Subresource& frame)
{
    const std::size_t handle = frame.handle;
    const std::string url = WithoutFragment(frame.url);
    // A frame of the page itself is refused as browsers refuse it, without
    // a word; the bounds are named.
    if (NestsInItself(context, url)) return parent->SetFailed(handle);
    if (context.depth + 1 > kMaxFrameDepth)
        return parent->SetFailed(handle, "not loaded: frames nest at most " + std::to_string(kMaxFrameDepth) + " deep");
    if (frameDocuments_ >= kMaxFrameDocuments)
        return parent->SetFailed(handle, "not loaded: a page brings in at most " +
                                             std::to_string(kMaxFrameDocuments) + " frame documents");
    ++frameDocuments_;
    if (MadeDocument made = made_ ? made_(url) : MadeDocument {}; made.document) {
        parent->SetFrameDocument(handle, made.document, true);
        LoadSubresources(made.document, ChildContext(context, made.document->Url(), made.encoding));
        return;
    }
    // about:blank is the empty document a browser gives a frame that has
    // not navigated; it shares its parent's origin.
    if (EqualIgnoringAsciiCase(url, "about:blank")) {
        parent->SetFrameDocument(handle, HtmlDocument::Parse(L"", "about:blank"), true);
        return;
    }
    Request(url, context.FromFile(), [this, parent, handle, context, url](const Response& r) {
        // A browser shows the server's own page for an error status, so
        // any complete body becomes the frame's document.
        if (!r || !r->complete) return parent->SetFailed(handle, FailureReason(r));
        // A PDF or a picture is shown as what it is, and saved so. (A
        // server's error page is the frame's document, whatever its type.)
        std::string head(std::min<std::uint64_t>(r->body->Size(), kSniffBytes), '\0');
        head.resize(r->body->Read(0, head.data(), head.size()));
        if (Loaded(r) && !IsHtmlAnswer(r->contentType, head)) return parent->SetFrameFile(handle);
        const std::string finalUrl = r->finalUrl.empty() ? url : r->finalUrl;
        if (NestsInItself(context, finalUrl)) return parent->SetFailed(handle);

        DocumentContext child = ChildContext(context, finalUrl, "");
        ComPtr<HtmlDocument> document = ParseResponse(r, finalUrl, &child.encoding, withScripts_);
        const bool reachable = SameOrigin(context.url, finalUrl);
        parent->SetFrameDocument(handle, document, reachable);
        if (reachable) LoadSubresources(document, child);
    });
}

PageLoadError LoadFailure(const std::string& address, const Response& response)
{
    const std::string start = "cannot load " + address + ": ";
    using Cause = PageLoadError::Cause;
    if (!response) return PageLoadError(start + "not a page address");
    if (!response->complete)
        return PageLoadError(start + net::FailureOf(*response),
                             response->failure == net::TransferFailure::kTls ? Cause::Tls : Cause::Transfer);
    return PageLoadError(start + net::FailureOf(*response), Cause::Status, response->status);
}

ComPtr<HtmlDocument> Loader::LoadTop(const std::string& address)
{
    const std::string scheme = SchemeOf(address);
    if (scheme != "http" && scheme != "https" && scheme != "file")
        throw PageLoadError("cannot load " + address + ": only http:, https: and file: pages can be loaded");
    const std::string url = WithoutFragment(address);

    Response page;
    Request(url, true, [&page](const Response& r) { page = r; });
    queue_.Run();
    if (net::TransferCancelled()) throw LoadCancelled("loading " + address + " was cancelled");
    if (!Loaded(page)) throw LoadFailure(address, page);

    DocumentContext context;
    context.url = page->finalUrl.empty() ? url : page->finalUrl;
    context.lineage.push_back(WithoutFragment(context.url));
    ComPtr<HtmlDocument> document = ParseResponse(page, context.url, &context.encoding, withScripts_);
    LoadSubresources(document, context);
    queue_.Run();
    if (net::TransferCancelled()) throw LoadCancelled("loading " + address + " was cancelled");
    return document;
}

void Loader::LoadMade(const MadeDocument& page)
{
    DocumentContext context;
    context.url = page.document->Url();
    context.encoding = page.encoding;
    context.lineage.push_back(WithoutFragment(context.url));
    LoadSubresources(page.document, context);
    queue_.Run();
    if (net::TransferCancelled()) throw LoadCancelled("loading " + context.url + " was cancelled");
}

// What browsers of this process show (ShowDocument).
class ShownDocuments {
public:
    static ShownDocuments& Instance()
    {
        static ShownDocuments shown;
        return shown;
    }

    void Show(const std::string& address, const ComPtr<HtmlDocument>& document)
    {
        std::lock_guard lock(mutex_);
        for (const std::string& key : {WithoutFragment(address), WithoutFragment(document->Url())})
            shown_.emplace_back(key, document);
    }

    void Hide(const ComPtr<HtmlDocument>& document)
    {
        std::lock_guard lock(mutex_);
        std::erase_if(shown_, [&](const auto& entry) { return entry.second.get() == document.get(); });
    }

    ComPtr<HtmlDocument> At(const std::string& address) const
    {
        std::lock_guard lock(mutex_);
        const std::string key = WithoutFragment(address);
        for (auto entry = shown_.rbegin(); entry != shown_.rend(); ++entry)
            if (entry->first == key) return entry->second;
        return nullptr;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::pair<std::string, ComPtr<HtmlDocument>>> shown_;
};

} // namespace

std::string PageAddressFor(const std::string& input)
{
    if (input.empty()) throw PageLoadError("cannot load the page: no address given");
    const std::string scheme = SchemeOf(input);
    if (scheme == "http" || scheme == "https" || scheme == "file") return input;
    // Anything else is first taken as a local path ("notes:2.html" may be a
    // file's name), then as an address of a scheme the loader refuses.
    std::error_code error;
    std::filesystem::path path = std::filesystem::absolute(input, error);
    if (!error && std::filesystem::exists(path, error))
        return FileUrlOfPath(path.lexically_normal().string());
    if (!scheme.empty()) return input;
    throw PageLoadError("cannot load " + input
                        + ": no such file, and not an address (write http:// or https:// before it)");
}

ComPtr<HtmlDocument> LoadPage(const std::string& address, const LoadOptions& options)
{
    // The credentials written in the address go to the page's own origin
    // only; from here on no address carries them.
    const std::string url = PageAddressFor(net::TakeCredentials(address));
    if (options.useCache)
        if (ComPtr<HtmlDocument> shown = ShownDocuments::Instance().At(url)) return shown;
    if (options.engine == Engine::Chromium) return LoadLivePage(url, options);
    Loader loader(options, url);
    return loader.LoadTop(url);
}

void ShowDocument(const std::string& address, const ComPtr<HtmlDocument>& document)
{
    if (!document) return;
    try {
        ShownDocuments::Instance().Show(PageAddressFor(net::TakeCredentials(address)), document);
    } catch (const PageLoadError&) {
        ShownDocuments::Instance().Show(document->Url(), document);
    }
}

void HideDocument(const ComPtr<HtmlDocument>& document)
{
    if (document) ShownDocuments::Instance().Hide(document);
}

void LoadDocumentFiles(const MadeDocument& page, const LoadOptions& options, const MadeDocuments& made)
{
    Loader loader(options, page.document->Url(), made);
    loader.LoadMade(page);
}

std::shared_ptr<const net::CachedResponse> FetchResource(const std::string& url,
                                                         const std::string& pageUrl,
                                                         const LoadOptions& options)
{
    Loader loader(options, pageUrl);
    return loader.FetchOne(url, SchemeOf(pageUrl) == "file");
}

} // namespace html
