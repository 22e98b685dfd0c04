// HtmlDocument: a parsed HTML page, the browser's document object.
//
// Two sides:
// - The loader's side (plain C++): Parse builds the document from decoded
//   text; Subresources lists what a browser loads for it (images, style
//   sheets, scripts, frames); the Set* calls record each load's result.
// - The system's side (COM): IHTMLDocument2, IHTMLDocument3,
//   IHTMLDocument5 and IOleContainer, and through them the elements, DOM nodes, style sheets,
//   frame windows and embedded player controls.
//
// Ownership: the document owns its node tree and the documents of its
// frames. Every object handed out (element, collection, window, control)
// holds a reference to its document, so the tree lives as long as any of
// them is held.
//
// Threads: a document is used by one thread at a time. The loader fills it,
// then hands it on; neither side takes locks.
#pragma once

#include "platform/html/document_interfaces.h"
#include "platform/html/html_object.h"
#include "platform/html/ole_container.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace html {
struct Node;
class DomTree;
struct ResourceState;
} // namespace html

enum class SubresourceKind {
    Image,        // <img src>
    StyleSheet,   // <link rel="stylesheet" href>
    Script,       // <script src>
    Frame,        // <frame src>
    InlineFrame,  // <iframe src>
};

// One load a browser makes for the page. Elements whose address is missing
// or empty are not listed; two elements naming the same address are listed
// twice (the loader decides whether to transfer it once).
struct Subresource {
    SubresourceKind kind;
    std::string url;       // absolute, resolved against the base address (UTF-8)
    std::size_t handle;    // names the element in the Set* calls
};

class HtmlDocument final
    : public HtmlObject<IHTMLDocument2, IHTMLDocument3, IHTMLDocument5, IOleContainer> {
public:
    // Parses decoded page text as the document at `url` (an absolute
    // address, UTF-8). Malformed markup is repaired the way the HTML
    // standard's parser does; parsing never fails. The base address is the
    // first <base href> resolved against `url`, else `url`.
    static ComPtr<HtmlDocument> Parse(std::wstring_view html, const std::string& url);

    // The document at `url` whose text was not read (it passes the text
    // bound, net/content_limits.h): it has no element at all and loads
    // nothing, so the system finds no HTML text to rewrite and saves the
    // page's bytes unchanged.
    static ComPtr<HtmlDocument> Unread(const std::string& url);

    const std::string& Url() const { return url_; }
    const std::string& BaseUrl() const { return baseUrl_; }

    // What to load, in document order.
    std::vector<Subresource> Subresources() const;

    // Load results. A handle that is not one of Subresources(), or one of
    // another kind, raises CAtlException(E_INVALIDARG). A later call for the
    // same handle replaces the earlier result.
    //
    // An image loaded: `byteCount` bytes of `contentType` (the HTTP type,
    // may be ""); `bytes` is the body, or at least its first 256 KiB, read
    // for the image's format and intrinsic size and not kept.
    void SetImageLoaded(std::size_t handle, std::uint64_t byteCount,
                        std::string_view bytes, const std::string& contentType);
    // A linked style sheet's decoded text.
    void SetStyleSheetText(std::size_t handle, std::wstring text);
    // An external script was loaded (its text stays the element's own:
    // a browser's script.text is the content written in the page).
    void SetScriptLoaded(std::size_t handle);
    // A frame's document; `reachable` false when it comes from another
    // origin, so that the frame's window refuses it.
    void SetFrameDocument(std::size_t handle, ComPtr<HtmlDocument> document,
                          bool reachable);
    // A load that failed (any kind): an image stays not complete, a sheet
    // keeps no text, a frame has no document.
    void SetFailed(std::size_t handle);

    // IHTMLDocument2
    HRESULT get_URL(std::wstring* url) override;
    HRESULT get_title(std::wstring* title) override;
    HRESULT get_all(IHTMLElementCollection** all) override;
    HRESULT get_images(IHTMLElementCollection** images) override;
    HRESULT get_scripts(IHTMLElementCollection** scripts) override;
    HRESULT get_styleSheets(IHTMLStyleSheetsCollection** sheets) override;
    HRESULT get_frames(IHTMLFramesCollection2** frames) override;
    // IHTMLDocument3
    HRESULT get_documentElement(IHTMLElement** root) override;
    // IHTMLDocument5
    HRESULT get_doctype(IHTMLDOMNode** doctype) override;
    // IOleContainer
    HRESULT EnumObjects(std::uint32_t flags, IEnumUnknown** objects) override;

    // What the browser loaded for this document: one record per load, in
    // document order, with its address, whether it was had, and a frame's
    // document (html/resource_state.h). The web archive is built from these
    // records (and those of the frames' documents), so a load the browser
    // makes without a record here is missing from archives.
    const std::vector<html::ResourceState>& LoadRecords() const { return resources_; }

    // For the layer's own objects.
    const html::DomTree& Tree() const { return *tree_; }
    // The load record of an element, or null when it has none.
    const html::ResourceState* ResourceOf(const html::Node& node) const;

private:
    HtmlDocument(std::unique_ptr<html::DomTree> tree, std::string url);
    ~HtmlDocument() override;

    html::ResourceState& Record(std::size_t handle, SubresourceKind kind);

    std::unique_ptr<html::DomTree> tree_;
    std::string url_;
    std::string baseUrl_;
    std::vector<html::ResourceState> resources_;
};
