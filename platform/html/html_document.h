// HtmlDocument: a parsed HTML page, the browser's document object.
//
// Two sides:
// - The loader's side (plain C++): Parse builds the document from decoded
//   text; Subresources lists what a browser loads for it (images, style
//   sheets, scripts, frames and every other file its elements, style
//   elements and style attributes name); the Set* calls record each load's
//   result, and a loaded sheet adds the loads its text names.
// - The system's side (COM): IHTMLDocument2, IHTMLDocument3, IHTMLDocument5
//   and IOleContainer, and through them the elements, DOM nodes, style
//   sheets (with their imports), frame windows and embedded player
//   controls; IHTMLDocumentFiles for the other files it loaded.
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
#include "platform/html/style_sheet_text.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

namespace html {
struct Node;
class DomTree;
struct ResourceState;
} // namespace html

enum class SubresourceKind {
    Image,        // <img src>
    StyleSheet,   // <link rel="stylesheet" href>, and what a sheet @imports
    Script,       // <script src>
    Frame,        // <frame src>
    InlineFrame,  // <iframe src>
    // Any other file: what an element names beyond the kinds above
    // (html::ElementFiles: srcset candidates, posters, media, tracks, icons,
    // preloads...) and what style sheets and style attributes name. Loaded
    // into the download cache, not read.
    Other,
};

// One load a browser makes for the page. Elements whose address is missing
// or empty are not listed; two elements naming the same address are listed
// twice (the loader decides whether to transfer it once), except Other files
// of elements, listed once per address. A sheet or style attribute lists
// each address it names once.
struct Subresource {
    SubresourceKind kind;
    std::string url;       // absolute, resolved against the base address (UTF-8)
    std::size_t handle;    // names the load in the Set* calls
    // A style sheet's environment encoding: the encoding of the sheet that
    // imports it; "" for the document's own.
    std::string referrerEncoding;
};

// How deep @import may nest (a sheet the page links or holds imports at
// depth 1), and how many sheets one document may import in all. A sheet
// never imports itself or a sheet it is imported by, so loops end; the
// bounds end chains and trees of addresses a server makes up without end.
constexpr int kMaxImportDepth = 16;
constexpr std::size_t kMaxImportedSheets = 1000;

class HtmlDocument final
    : public HtmlObject<IHTMLDocument2, IHTMLDocument3, IHTMLDocument5, IOleContainer, IHTMLDocumentFiles,
                        IHTMLLoadFailures> {
public:
    // Parses decoded page text as the document at `url` (an absolute
    // address, UTF-8). Malformed markup is repaired the way the HTML
    // standard's parser does; parsing never fails. The base address is the
    // first <base href> resolved against `url`, else `url`. Without
    // `withScripts` the page's scripts are left out of the document (script
    // elements and event handler attributes; html/dom_builder.h).
    static ComPtr<HtmlDocument> Parse(std::wstring_view html, const std::string& url, bool withScripts = true);
    // The same from UTF-8 text (what the parser reads), taken over.
    static ComPtr<HtmlDocument> ParseUtf8(std::string html, const std::string& url, bool withScripts = true);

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
    // A linked or imported style sheet loaded. Returns the loads its text
    // adds: its imports (resolved against `sheet.url`; one of itself or of a
    // sheet it is imported by, or one past the bounds above, is left out)
    // and the files it names, in text order. A later call for the same
    // handle replaces the text and adds nothing.
    std::vector<Subresource> SetStyleSheetText(std::size_t handle, html::StyleSheetText sheet);
    // Another file was loaded.
    void SetFileLoaded(std::size_t handle);
    // An external script was loaded (its text stays the element's own:
    // a browser's script.text is the content written in the page).
    void SetScriptLoaded(std::size_t handle);
    // A frame's document; `reachable` false when it comes from another
    // origin, so that the frame's window refuses it.
    void SetFrameDocument(std::size_t handle, ComPtr<HtmlDocument> document,
                          bool reachable);
    // A frame that shows a file of another kind than HTML (a PDF, an
    // image): it has no document, and is listed with the other files the
    // document loaded (IHTMLDocumentFiles, initiator "frame" or "iframe"),
    // so that it is saved as the file it is.
    void SetFrameFile(std::size_t handle);
    // A load that failed (any kind): an image stays not complete, a sheet
    // keeps no text (and imports nothing), a frame has no document, a file
    // is not listed. A `reason` ("the server answered HTTP 404") lists it
    // among the failures (IHTMLLoadFailures); without one it is a load the
    // browser refused as it should, of which nothing is said.
    void SetFailed(std::size_t handle, std::string reason = {});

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
    // IHTMLDocumentFiles
    HRESULT get_fileCount(std::int32_t* count) override;
    HRESULT getFile(std::int32_t index, std::wstring* url, std::wstring* initiator) override;
    // IHTMLLoadFailures
    HRESULT get_failureCount(std::int32_t* count) override;
    HRESULT getFailure(std::int32_t index, std::wstring* url, std::wstring* reason) override;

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
    // The load record of a handle (Subresource::handle, an import's); null
    // when there is none.
    const html::ResourceState* ResourceAt(std::size_t handle) const;
    // The handles of the sheets a <style> element imports, in text order.
    std::vector<std::size_t> StyleElementImports(const html::Node& style) const;

private:
    friend ComPtr<HtmlDocument> MakeCom<HtmlDocument>(std::unique_ptr<html::DomTree>&&, const std::string&);
    HtmlDocument(std::unique_ptr<html::DomTree> tree, std::string url);
    ~HtmlDocument() override;

    html::ResourceState& Record(std::size_t handle, SubresourceKind kind);
    // Adds a load record and returns its handle.
    std::size_t AddRecord(html::ResourceState state);
    void AddElementLoads(html::Node& element);
    // Adds the loads of a sheet's or style attribute's text, resolved
    // against `base`: imports at `depth` (into `imports`, which is null for
    // a style attribute) and files; returns them. `importer` is the sheet's
    // record, kNoSheet for a <style> element or style attribute.
    std::vector<Subresource> AddCssLoads(std::wstring_view text, const std::string& base,
                                         std::size_t importer, std::vector<std::size_t>* imports,
                                         int depth, const std::string& encoding);
    // True when `url` is the sheet `importer` or one that imports it.
    bool ImportsItself(std::size_t importer, const std::string& url) const;

    std::unique_ptr<html::DomTree> tree_;
    std::string url_;
    std::string baseUrl_;
    std::vector<html::ResourceState> resources_;
    // The imports of each <style> element that has any (does not own the nodes).
    std::vector<std::pair<const html::Node*, std::vector<std::size_t>>> styleImports_;
    // Addresses of the Other files elements name, each listed once.
    std::unordered_set<std::string> fileAddresses_;
    std::size_t importedSheets_ = 0;
    // Imports a bound left out: address and why, in text order.
    std::vector<std::pair<std::string, std::string>> importsLeftOut_;
    // The failures in document order, one per address; made on first read.
    struct Failure {
        std::string url;
        std::string reason;
    };
    const std::vector<Failure>& Failures() const;
    mutable std::optional<std::vector<Failure>> failures_;
    // The handles of the loaded Other records, in order; made on first read.
    const std::vector<std::size_t>& LoadedFiles() const;
    mutable std::optional<std::vector<std::size_t>> loadedFiles_;
};
