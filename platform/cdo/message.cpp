// The message object: builds an MHTML archive of a page from its address.
#include "platform/cdo/cdo_errors.h"
#include "platform/cdo/cdo_interfaces.h"
#include "platform/cdo/configuration.h"
#include "platform/cdo/message_stream.h"
#include "platform/cdo/mhtml_writer_module.h"
#include "platform/com/class_registry.h"
#include "platform/com/com_error.h"
#include "platform/com/dispatch_object.h"
#include "platform/base/text.h"
#include "platform/html/base_element.h"
#include "platform/html/charset.h"
#include "platform/html/page_loader.h"
#include "platform/html/resource_state.h"
#include "platform/mime/find_mime.h"

#include <algorithm>
#include <ctime>
#include <new>
#include <optional>
#include <set>

namespace cdo {
namespace {

// Bytes read from the start of a body to tell its type and charset.
constexpr std::size_t kHeadBytes = 1024;

std::string WithoutFragment(const std::string& url) { return url.substr(0, url.find('#')); }

// The minimum is taken in 64 bits before the cast, so a huge body can't wrap the length. The
// second resize drops what Read did not fill, and a failed read gives a shorter or empty head
// instead of trailing zero bytes.
std::string Head(const net::CachedBody& body)
{
    std::string head(static_cast<std::size_t>(std::min<std::uint64_t>(body.Size(), kHeadBytes)), '\0');
    head.resize(body.Read(0, head.data(), head.size()));
    return head;
}

// Upper case letters are left out because MediaTypeOf lowers its text before it asks. The slash is
// not in the set either, which makes a second slash in a type malformed.
bool IsTokenChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || std::string_view("!#$&^_.+-").find(c) != std::string_view::npos;
}

// "type/subtype" of a Content-Type header, lower case; "" when it names
// none or is malformed.
std::string MediaTypeOf(const std::string& contentType)
{
    // Parameters go first, then the blanks around what is left: " Text/HTML ; charset=utf-8" is
    // cut to " text/html " and trimmed to "text/html".
    std::string type = AsciiLower(contentType.substr(0, contentType.find(';')));
    while (!type.empty() && (type.back() == ' ' || type.back() == '\t')) type.pop_back();
    while (!type.empty() && (type.front() == ' ' || type.front() == '\t')) type.erase(0, 1);
    const std::size_t slash = type.find('/');
    if (slash == std::string::npos || slash == 0 || slash + 1 == type.size()) return {};
    for (std::size_t i = 0; i < type.size(); ++i)
        if (i != slash && !IsTokenChar(type[i])) return {};
    return type;
}

// The type a body's bytes show; "" when they show none in particular.
std::string DetectedType(const net::CachedBody& body)
{
    std::string head(static_cast<std::size_t>(std::min<std::uint64_t>(body.Size(), kMimeDetectionBytes)), '\0');
    head.resize(body.Read(0, head.data(), head.size()));
    std::wstring detected;
    if (FAILED(FindMimeFromData(head.data(), head.size(), detected))) return {};
    return MediaTypeOf(Narrow(detected));
}

// Where a part's type comes from. The complete page names images, movies
// and the other files a page loads (preloads aside: sheets and scripts
// mostly) by the type their bytes show, whatever the server said: a GIF
// from show.php?id=7 served as text/html is show.gif. Their parts say the
// same type. Everything else takes the server's type; when the server
// names none (a local file's), what the browser loaded it as.
struct Typing {
    bool byBytes;         // the bytes' type before the server's
    const char* loadedAs; // "" when the load does not tell
};
constexpr Typing kMovieTyping {true, ""};

Typing TypingOf(const html::ResourceState& record)
{
    switch (record.kind) {
    case SubresourceKind::Image: return {true, ""};
    case SubresourceKind::StyleSheet: return {false, "text/css"};
    case SubresourceKind::Script: return {false, "text/javascript"};
    case SubresourceKind::Other: return {std::wstring_view(record.initiator) != L"preload", ""};
    case SubresourceKind::Frame:
    case SubresourceKind::InlineFrame: break;  // documents are parts of their own
    }
    return {false, ""};
}

// A body's type by `typing`, else the bytes'; "application/octet-stream"
// when nothing tells it.
std::string ResourceType(const net::CachedResponse& response, Typing typing)
{
    std::string type = typing.byBytes ? DetectedType(*response.body) : "";
    if (type.empty()) type = MediaTypeOf(response.contentType);
    if (type.empty()) type = typing.loadedAs;
    if (type.empty() && !typing.byBytes) type = DetectedType(*response.body);
    return type.empty() ? "application/octet-stream" : type;
}

// Callers ask this before they dereference response or body. A transfer that broke off is refused
// even when part of its body is there.
bool Usable(const std::shared_ptr<const net::CachedResponse>& response)
{
    return response && response->complete && response->body;
}

// The code for a page that could not be loaded.
HRESULT LoadFailureCode(const html::PageLoadError& failure, const std::string& address)
{
    switch (failure.GetCause()) {
    case html::PageLoadError::Cause::Address: return CDO_E_UNSUPPORTED_SCHEME;
    case html::PageLoadError::Cause::Transfer:
    case html::PageLoadError::Cause::Tls: return FetchFailure(0, address.rfind("file:", 0) == 0);
    case html::PageLoadError::Cause::Status: return FetchFailure(failure.Status(), false);
    }
    return E_FAIL;
}

// The code for a resource fetch that gave no body; S_OK when it gave one.
HRESULT FetchResult(const std::shared_ptr<const net::CachedResponse>& response, const std::string& url)
{
    // The order matters: a null response has no fields to read, and the status of an incomplete
    // one is not looked at.
    if (!response) return CDO_E_UNSUPPORTED_SCHEME;
    if (!response->complete) return FetchFailure(0, url.rfind("file:", 0) == 0);
    // Status 0 passes, as a response that carries no HTTP status. Otherwise 200 to 299 succeed, so
    // 204 gives S_OK while 304 and 404 go to FetchFailure.
    if (response->status != 0 && (response->status < 200 || response->status >= 300))
        return FetchFailure(response->status, false);
    return S_OK;
}

// Holds copies of a part's two strings and not a pointer into the message. The message's vector
// may grow or be replaced while a caller still keeps this object.
class BodyPart final : public DispatchObject<IBodyPart> {
public:
    BodyPart(std::string type, std::string location) : type_(std::move(type)), location_(std::move(location)) {}

    HRESULT get_ContentMediaType(std::wstring* type) override { return Give(type, type_); }
    HRESULT get_ContentLocation(std::wstring* location) override { return Give(location, location_); }

private:
    ~BodyPart() override = default;
    // The constructor arguments reach MakeCom as const strings, and the friend must name exactly
    // that instance for the private destructor to be reachable from it.
    friend ComPtr<BodyPart> MakeCom<BodyPart>(const std::string&, const std::string&);

    static HRESULT Give(std::wstring* out, const std::string& text)
    {
        if (!out) return E_POINTER;
        *out = Widen(text);
        return S_OK;
    }

    std::string type_;
    std::string location_;
};

// The parts of one archive while CreateMHTMLBody collects them.
class PartCollector {
public:
    // The document's own part, then its resources and frames, depth first.
    void AddDocument(const HtmlDocument& document, const std::string& location)
    {
        const std::string address = WithoutFragment(location);
        if (!seen_.insert(address).second) return;
        auto response = net::DownloadCache::Instance().Lookup(document.Url());
        if (!Usable(response)) return;
        const std::string head = Head(*response->body);
        std::string type = MediaTypeOf(response->contentType);
        if (type.empty()) type = "text/html";
        const std::string encoding = html::SniffHtmlEncoding(head, response->contentType).encoding;
        parts_.push_back({address, type, encoding, WithFullBase(document, type, encoding, response->body)});

        for (const html::ResourceState& record : document.LoadRecords()) {
            if (!record.loaded) continue;
            if (record.frameDocument) {
                AddDocument(*record.frameDocument, record.url);
                continue;
            }
            AddResource(WithoutFragment(record.url), TypingOf(record), encoding);
        }
    }

    // Moves the list out, so the collector is spent afterwards.
    std::vector<MhtmlPart> Take() { return std::move(parts_); }

private:
    // A document's bytes, its base address written in full if it was
    // relative: a browser opening the archive does not read a relative base
    // against the document's part, and its links then find no part. Its
    // other bytes are those served.
    static std::shared_ptr<const net::CachedBody> WithFullBase(const HtmlDocument& document, const std::string& type,
                                                               const std::string& encoding,
                                                               std::shared_ptr<const net::CachedBody> body)
    {
        if (type != "text/html" || document.BaseUrl() == document.Url()) return body;
        const std::optional<std::string> text = html::WithFullBaseAddress(body->ReadAll(), encoding, document.BaseUrl());
        if (!text) return body;
        net::BodyWriter written;
        if (!written.Append(text->data(), text->size()) || !written.Flush()) return body;
        return written.Finish();
    }

    void AddResource(const std::string& address, Typing typing, const std::string& documentEncoding)
    {
        if (seen_.count(address)) return;
        auto response = net::DownloadCache::Instance().Lookup(address);
        if (!Usable(response)) return;
        seen_.insert(address);
        parts_.push_back(PartOf(address, *response, typing, documentEncoding));
    }

public:
    // A resource's part: its type, and for text its charset.
    static MhtmlPart PartOf(const std::string& address, const net::CachedResponse& response, Typing typing,
                            const std::string& documentEncoding)
    {
        const std::string head = Head(*response.body);
        MhtmlPart part {address, ResourceType(response, typing), "", response.body};
        if (part.mediaType == "text/css") {
            part.charset = html::SniffCssEncoding(head, response.contentType, documentEncoding);
        } else if (part.mediaType.rfind("text/", 0) == 0) {
            part.charset = html::EncodingFromContentType(response.contentType);
            if (part.charset.empty()) part.charset = documentEncoding;
        }
        return part;
    }

private:
    std::set<std::string> seen_;
    std::vector<MhtmlPart> parts_;
};

class Message final : public DispatchObject<IMessage> {
public:
    HRESULT put_From(const std::wstring& from) override
    {
        from_ = Narrow(from);
        return S_OK;
    }
    HRESULT put_Subject(const std::wstring& subject) override
    {
        subject_ = Narrow(subject);
        return S_OK;
    }
    HRESULT putref_Configuration(IConfiguration* configuration) override
    {
        // The ComPtr keeps the object itself and not its values, so a field changed later still
        // counts at the next load.
        configuration_ = configuration;
        return S_OK;
    }

    HRESULT CreateMHTMLBody(const std::wstring& url, CdoMHTMLFlags flags, const std::wstring& user,
                            const std::wstring& password) override
    {
        // No kind of resource can be left out: any other flag is refused before something is
        // loaded.
        if (flags != cdoSuppressNone) return E_INVALIDARG;
        const std::string address = Narrow(url);
        return Guarded([&] {
            ComPtr<HtmlDocument> page;
            // Caught here and not in Guarded, because the code depends on the address as well as
            // on the exception. The message keeps its earlier parts when the load fails.
            try {
                page = html::LoadPage(address, Options(user, password));
            } catch (const html::PageLoadError& failure) {
                return LoadFailureCode(failure, address);
            }
            PartCollector collector;
            collector.AddDocument(*page, page->Url());
            // Replaces the whole list, including parts added earlier through AddRelatedBodyPart.
            parts_ = collector.Take();
            if (parts_.empty()) return CDO_E_NOT_FOUND;
            // Kept for AddRelatedBodyPart: the address goes along with its fetches, and the
            // encoding is the fallback for text parts that name no charset.
            pageAddress_ = address;
            pageEncoding_ = parts_.front().charset;
            date_ = std::time(nullptr);
            return S_OK;
        });
    }

    HRESULT AddRelatedBodyPart(const std::wstring& url, const std::wstring& reference,
                               CdoReferenceType referenceType, const std::wstring& user,
                               const std::wstring& password, IBodyPart** part) override
    {
        if (!part) return E_POINTER;
        *part = nullptr;
        if (referenceType != cdoRefTypeLocation) return E_INVALIDARG;
        const std::string address = Narrow(url);
        const std::string location = Narrow(reference);
        return Guarded([&] {
            for (const MhtmlPart& held : parts_)
                if (held.location == location) return GivePart(held, part);
            // Without a page there is no origin to give credentials to.
            html::LoadOptions options = Options(user, password);
            if (pageAddress_.empty()) options.user = options.password = {};
            auto response = html::FetchResource(address, pageAddress_, options);
            if (HRESULT hr = FetchResult(response, address); FAILED(hr)) return hr;
            // A movie is told by its type, as the complete page names it.
            parts_.push_back(PartCollector::PartOf(location, *response, kMovieTyping, pageEncoding_));
            if (date_ == 0) date_ = std::time(nullptr);
            return GivePart(parts_.back(), part);
        });
    }

    HRESULT GetStream(_Stream** stream) override
    {
        if (!stream) return E_POINTER;
        *stream = nullptr;
        if (parts_.empty()) return CDO_E_NO_BODY;
        // Headers and part list are copied into the stream. Changes to the message after this call
        // do not show in a stream already given out.
        return Guarded([&] { return CopyOut(MakeMessageStream({from_, subject_, date_}, parts_), stream); });
    }

private:
    ~Message() override = default;
    friend ComPtr<Message> MakeCom<Message>();

    // Out of memory and the layers' own exceptions end the call with their code.
    template <class F>
    static HRESULT Guarded(F&& call)
    {
        // Exceptions must not cross the interface, whose callers expect an HRESULT. A type not
        // named below does pass through.
        try {
            return call();
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        } catch (const CAtlException& failure) {
            return failure.Error();
        } catch (const _com_error& failure) {
            return failure.Error();
        }
    }

    // The field asks for the latest version and the cache is its opposite, hence the negation. It
    // is read anew for each load.
    bool UseCache() const { return !BooleanField(configuration_.get(), cdoURLGetLatestVersion, true); }

    html::LoadOptions Options(const std::wstring& user, const std::wstring& password) const
    {
        html::LoadOptions options;
        options.useCache = UseCache();
        options.user = Narrow(user);
        options.password = Narrow(password);
        return options;
    }

    static HRESULT GivePart(const MhtmlPart& held, IBodyPart** part)
    {
        *part = MakeCom<BodyPart>(held.mediaType, held.location).detach();
        return S_OK;
    }

    std::string from_;
    std::string subject_;
    ComPtr<IConfiguration> configuration_;
    std::string pageAddress_;
    std::string pageEncoding_;
    std::time_t date_ = 0;
    std::vector<MhtmlPart> parts_;
};

// The classes are served while their writer module is installed, as a
// class is while its server's file is there.
template <class T>
HRESULT Answer(ComPtr<T> object, REFIID iid, void** out)
{
    if (!MhtmlWriterInstalled()) return CO_E_DLLNOTFOUND;
    return object->QueryInterface(iid, out);
}

// Runs during static initialisation to make the three classes creatable by id. The chain goes on
// only while each registration returns true. The empty ProgID means none of them is found by name.
const bool kRegistered =
    RegisterPlatformClass(CLSID_Message, "", [](REFIID iid, void** out) { return Answer(MakeCom<Message>(), iid, out); })
    && RegisterPlatformClass(CLSID_Configuration, "", [](REFIID iid, void** out) { return Answer(MakeConfiguration(), iid, out); })
    && RegisterPlatformClass(CLSID_Stream, "", [](REFIID iid, void** out) { return Answer(MakeEmptyStream(), iid, out); });

} // namespace
} // namespace cdo
