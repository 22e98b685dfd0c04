/*
 * Holds a parsed page together with one record for each load it makes, and answers the
 * browser-style document interfaces from both. Parsing settles the base address, then walks the
 * elements and adds records; a record's index is the handle by which the loader reports back
 * through the Set methods. Giving a style sheet its text can add further records, which are
 * returned for loading in turn. The lists of loaded files and of failures are built on demand,
 * sorted by each record's place in the page, and dropped when a result changes them.
 */
#include "platform/html/html_document.h"

#include "platform/com/com_error.h"
#include "platform/base/text.h"
#include "platform/html/address.h"
#include "platform/html/css_references.h"
#include "platform/html/dom_builder.h"
#include "platform/html/dom_node_interfaces.h"
#include "platform/html/dom_objects.h"
#include "platform/html/dom_tree.h"
#include "platform/html/element_resources.h"
#include "platform/html/embedded_objects.h"
#include "platform/html/frame_windows.h"
#include "platform/html/image_header.h"
#include "platform/html/resource_state.h"
#include "platform/html/style_sheets.h"

#include <algorithm>
#include <optional>

using html::kNoSheet;
using html::Node;

namespace {

// The kind of load an element makes and the attribute naming its address.
std::optional<std::pair<SubresourceKind, const wchar_t*>> LoadOf(const Node& node)
{
    // Elements of other namespaces make no load here: an SVG script gets no Script record.
    if (node.ns != html::Namespace::Html) return std::nullopt;
    if (node.name == L"img") return std::pair {SubresourceKind::Image, L"src"};
    if (node.name == L"script") return std::pair {SubresourceKind::Script, L"src"};
    if (node.name == L"frame") return std::pair {SubresourceKind::Frame, L"src"};
    if (node.name == L"iframe") return std::pair {SubresourceKind::InlineFrame, L"src"};
    if (node.name == L"link") {
        const std::wstring* rel = node.Attr(L"rel");
        // rel="Alternate StyleSheet" counts too.
        if (rel && HasAsciiToken(*rel, L"stylesheet")) return std::pair {SubresourceKind::StyleSheet, L"href"};
    }
    return std::nullopt;
}

// Without a '#', find returns npos and substr keeps the whole address.
std::string WithoutFragment(const std::string& url) { return url.substr(0, url.find('#')); }

// A frame that shows a file, not a document (SetFrameFile).
bool IsFrameFile(const html::ResourceState& state)
{
    // Loaded but without a document is the state SetFrameFile leaves behind; SetFrameDocument sets
    // loaded exactly when it is given a document.
    return (state.kind == SubresourceKind::Frame || state.kind == SubresourceKind::InlineFrame) && state.loaded &&
           !state.frameDocument;
}

// Why an import at `depth` was left out: it passed the depth bound, or the
// bound on the sheets one document imports.
std::string ImportBoundReason(int depth)
{
    // Depth is tested first, so an import that passes both bounds is explained by its depth.
    if (depth > kMaxImportDepth)
        return "not loaded: style sheets import at most " + std::to_string(kMaxImportDepth) + " deep";
    return "not loaded: a document imports at most " + std::to_string(kMaxImportedSheets) + " style sheets";
}

} // namespace

// The base starts as a copy of the member url_, because the parameter has been moved from by then.
// Members initialise in declaration order, so url_ has to be declared before baseUrl_.
HtmlDocument::HtmlDocument(std::unique_ptr<html::DomTree> tree, std::string url)
    : tree_(std::move(tree)), url_(std::move(url)), baseUrl_(url_)
{
}

// Defined here, where dom_tree.h is included, because destroying the unique_ptr needs the complete
// DomTree type.
HtmlDocument::~HtmlDocument() = default;

ComPtr<HtmlDocument> HtmlDocument::Parse(std::wstring_view page, const std::string& url, bool withScripts)
{
    return ParseUtf8(Narrow(page), url, withScripts);
}

// Two passes over the elements: the base address must be settled before AddElementLoads resolves
// anything against it, since a base element may stand after elements that already name files.
ComPtr<HtmlDocument> HtmlDocument::ParseUtf8(std::string page, const std::string& url, bool withScripts)
{
    auto document = MakeCom<HtmlDocument>(html::BuildDomTree(std::move(page), withScripts), url);
    html::DomTree& tree = *document->tree_;

    // The HTML standard's document base URL: the first <base> with an href.
    for (const Node* element : tree.Elements()) {
        if (!element->IsHtml(L"base")) continue;
        const std::wstring* href = element->Attr(L"href");
        if (!href) continue;
        std::string base = html::ResolveAddress(url, *href);
        if (!base.empty()) document->baseUrl_ = std::move(base);
        // The search ends at the first href even when it did not resolve; the page's own address
        // then stays the base.
        break;
    }

    for (Node* element : tree.Elements()) document->AddElementLoads(*element);
    return document;
}

// The new tree holds just its Document node, so this document has a URL but no elements and no
// load records.
ComPtr<HtmlDocument> HtmlDocument::Unread(const std::string& url)
{
    return MakeCom<HtmlDocument>(std::make_unique<html::DomTree>(), url);
}

// The handle is the index in resources_, which grows at the end, so handles stay valid while
// references into it may not. A record that arrives without an order gets its handle as its place:
// record 7 sorts as {7}.
std::size_t HtmlDocument::AddRecord(html::ResourceState state)
{
    const std::size_t handle = resources_.size();
    if (state.order.empty()) state.order.push_back(static_cast<std::uint32_t>(handle));
    resources_.push_back(std::move(state));
    return handle;
}

// One element can add several records. Its main load is linked through element.resource, which
// ResourceOf reads; the srcset files, posters, icons and CSS references are reached by handle
// alone. An img with src and srcset thus has one Image record plus an Other record for each new
// candidate address.
void HtmlDocument::AddElementLoads(Node& element)
{
    if (auto load = LoadOf(element)) {
        if (const std::wstring* address = element.Attr(load->second)) {
            std::string resolved = html::ResolveAddress(baseUrl_, *address);
            // An address that does not resolve leaves element.resource at -1, which ResourceOf
            // reports as null.
            if (!resolved.empty()) {
                html::ResourceState state;
                state.kind = load->first;
                state.url = std::move(resolved);
                state.node = &element;
                element.resource = static_cast<std::int32_t>(AddRecord(std::move(state)));
            }
        }
    }
    for (const html::ElementFile& file : html::ElementFiles(element)) {
        // A file is loaded whatever fragment names a part of it.
        std::string resolved = WithoutFragment(html::ResolveAddress(baseUrl_, file.address));
        // The set spans the whole document, so the first element to name a file owns its record.
        // References from CSS do not consult it, which is why LoadedFiles removes repeated
        // addresses again.
        if (resolved.empty() || !fileAddresses_.insert(resolved).second) continue;
        html::ResourceState state;
        state.kind = SubresourceKind::Other;
        state.url = std::move(resolved);
        state.node = &element;
        state.initiator = file.initiator;
        AddRecord(std::move(state));
    }
    // The null import list makes AddCssLoads read the text as bare declarations, so the depth of 0
    // plays no part.
    if (const std::wstring* style = element.Attr(L"style"))
        AddCssLoads(*style, baseUrl_, kNoSheet, nullptr, 0, {});
    if (html::IsStyleElement(element)) {
        std::vector<std::size_t> imports;
        // Sheets imported by a style element start at depth 1. There is no importer handle, as the
        // element's own text has no record.
        AddCssLoads(html::StyleElementText(element), baseUrl_, kNoSheet, &imports, 1, {});
        if (!imports.empty()) styleImports_.emplace_back(&element, std::move(imports));
    }
}

// Walks from the importing sheet up through its parents. If a.css imports b.css and b.css imports
// a.css again, the walk from b.css reaches a.css and answers true. Both the address asked for and
// the one the text was delivered with are compared, so either name reveals the loop. The caller
// passes `url` without its fragment; with kNoSheet as importer the answer is false.
bool HtmlDocument::ImportsItself(std::size_t importer, const std::string& url) const
{
    for (std::size_t sheet = importer; sheet != kNoSheet; sheet = resources_[sheet].parent) {
        const html::ResourceState& state = resources_[sheet];
        if (WithoutFragment(state.url) == url || WithoutFragment(state.sheet.url) == url) return true;
    }
    return false;
}

// Adds a record for each file the CSS text names and returns the new ones, so that a sheet
// arriving during the load can have its files fetched too. A non-null `imports` also selects
// parsing as a full style sheet and receives the handles of the imported sheets. It is
// dereferenced for import references, so passing null relies on declarations yielding none.
std::vector<Subresource> HtmlDocument::AddCssLoads(std::wstring_view text, const std::string& base,
                                                   std::size_t importer, std::vector<std::size_t>* imports,
                                                   int depth, const std::string& encoding)
{
    std::vector<Subresource> added;
    // A sheet that names an address twice loads it once.
    std::unordered_set<std::string> named;
    const html::CssText what = imports ? html::CssText::StyleSheet : html::CssText::Declarations;
    for (const html::CssReference& reference : html::FindCssReferences(text, what)) {
        std::string resolved = html::ResolveAddress(base, reference.address);
        // Repeats are judged without the fragment: icons.svg#a and icons.svg#b in one sheet make a
        // single record.
        if (resolved.empty() || !named.insert(WithoutFragment(resolved)).second) continue;
        html::ResourceState state;
        state.url = resolved;
        state.parent = importer;
        // After the sheet's own place, in text order: what a sheet names
        // is listed where the sheet is, whenever it loads.
        if (importer != kNoSheet) {
            // Places compare element by element: in a sheet at {4}, the second reference recorded
            // gets {4, 1}, which sorts after {4} and before {5}. Counting `added` means that
            // skipped references leave no gap.
            state.order = resources_[importer].order;
            state.order.push_back(static_cast<std::uint32_t>(added.size()));
        }
        if (reference.kind == html::CssReferenceKind::Import) {
            // A loop is refused without a word; what a bound leaves out is
            // named.
            if (ImportsItself(importer, WithoutFragment(resolved))) continue;
            // An import exactly at kMaxImportDepth still loads. The sheet count runs over the
            // whole document, not over one chain of imports.
            if (depth > kMaxImportDepth || importedSheets_ >= kMaxImportedSheets) {
                importsLeftOut_.emplace_back(WithoutFragment(resolved), ImportBoundReason(depth));
                // Failures() also lists the imports left out, so its cached list is now stale.
                failures_.reset();
                continue;
            }
            ++importedSheets_;
            state.kind = SubresourceKind::StyleSheet;
            state.importDepth = depth;
            // Kept in the record so that Subresources() reports the same encoding as the list
            // returned here.
            state.referrerEncoding = encoding;
        } else {
            state.kind = SubresourceKind::Other;
            state.url = WithoutFragment(resolved);   // url(icons.svg#home) loads icons.svg
            state.initiator = L"css";
        }
        const std::size_t handle = AddRecord(std::move(state));
        if (reference.kind == html::CssReferenceKind::Import) imports->push_back(handle);
        // Read back from the record, because `state` has been moved from.
        added.push_back({resources_[handle].kind, resources_[handle].url, handle, encoding});
    }
    return added;
}

// Lists the records in handle order, so an entry's position equals its handle; sheets that arrive
// later add entries at the end.
std::vector<Subresource> HtmlDocument::Subresources() const
{
    std::vector<Subresource> list;
    list.reserve(resources_.size());
    for (std::size_t i = 0; i < resources_.size(); ++i)
        list.push_back({resources_[i].kind, resources_[i].url, i, resources_[i].referrerEncoding});
    return list;
}

// The common gate for results that fit one kind of record: an unknown handle or another kind
// raises E_INVALIDARG. The reference it returns may dangle once AddRecord has run.
html::ResourceState& HtmlDocument::Record(std::size_t handle, SubresourceKind kind)
{
    if (handle >= resources_.size() || resources_[handle].kind != kind) AtlThrow(E_INVALIDARG);
    // A result is recorded: the list of failures is made anew.
    failures_.reset();
    return resources_[handle];
}

const html::ResourceState* HtmlDocument::ResourceOf(const Node& node) const
{
    if (node.resource < 0) return nullptr;
    return ResourceAt(static_cast<std::size_t>(node.resource));
}

const html::ResourceState* HtmlDocument::ResourceAt(std::size_t handle) const
{
    return handle < resources_.size() ? &resources_[handle] : nullptr;
}

// Matches by node address. Style elements without recorded imports have no entry, so an empty
// result covers them as well.
std::vector<std::size_t> HtmlDocument::StyleElementImports(const Node& style) const
{
    for (const auto& [element, imports] : styleImports_)
        if (element == &style) return imports;
    return {};
}

// The byte count is stored as the caller gives it, not measured from `bytes`, which serves to read
// the format and the size in pixels.
void HtmlDocument::SetImageLoaded(std::size_t handle, std::uint64_t byteCount,
                                  std::string_view bytes, const std::string& contentType)
{
    html::ResourceState& state = Record(handle, SubresourceKind::Image);
    html::ImageHeader header = html::ReadImageHeader(bytes);
    state.loaded = true;
    state.image.byteCount = byteCount;
    state.image.description = html::ImageDescription(header.format, contentType);
    state.image.width = header.width;
    state.image.height = header.height;
}

std::vector<Subresource> HtmlDocument::SetStyleSheetText(std::size_t handle, html::StyleSheetText sheet)
{
    html::ResourceState& state = Record(handle, SubresourceKind::StyleSheet);
    // A sheet that is already loaded has had its references recorded: setting it again replaces
    // the text but adds nothing and returns an empty list.
    const bool first = !state.loaded && state.imports.empty();
    state.loaded = true;
    state.sheet = std::move(sheet);
    if (!first) return {};
    // Records are added below, which may move `state`: copy what is needed.
    const std::wstring text = resources_[handle].sheet.text;
    // Relative addresses resolve against the address delivered with the text, or against the one
    // requested when none was given.
    const std::string base = resources_[handle].sheet.url.empty() ? resources_[handle].url
                                                                    : resources_[handle].sheet.url;
    const std::string encoding = resources_[handle].sheet.encoding;
    std::vector<std::size_t> imports;
    // One level deeper than this sheet: an import at depth 1 gives its own imports depth 2.
    std::vector<Subresource> added =
        AddCssLoads(text, base, handle, &imports, resources_[handle].importDepth + 1, encoding);
    resources_[handle].imports = std::move(imports);
    return added;
}

void HtmlDocument::SetFileLoaded(std::size_t handle)
{
    Record(handle, SubresourceKind::Other).loaded = true;
    loadedFiles_.reset();
}

void HtmlDocument::SetScriptLoaded(std::size_t handle)
{
    Record(handle, SubresourceKind::Script).loaded = true;
}

// Checks the handle itself instead of using Record, because two kinds are accepted. A null
// document is allowed and leaves the frame marked as not loaded.
void HtmlDocument::SetFrameDocument(std::size_t handle, ComPtr<HtmlDocument> document,
                                    bool reachable)
{
    if (handle >= resources_.size()) AtlThrow(E_INVALIDARG);
    SubresourceKind kind = resources_[handle].kind;
    if (kind != SubresourceKind::Frame && kind != SubresourceKind::InlineFrame)
        AtlThrow(E_INVALIDARG);
    html::ResourceState& state = resources_[handle];
    failures_.reset();
    state.loaded = document != nullptr;
    state.frameDocument = std::move(document);
    state.frameReachable = reachable;
}

void HtmlDocument::SetFrameFile(std::size_t handle)
{
    if (handle >= resources_.size()) AtlThrow(E_INVALIDARG);
    html::ResourceState& state = resources_[handle];
    if (state.kind != SubresourceKind::Frame && state.kind != SubresourceKind::InlineFrame) AtlThrow(E_INVALIDARG);
    state.loaded = true;
    state.frameDocument.reset();
    state.frameReachable = false;
    // LoadedFiles lists this frame among the files, and getFile reports the initiator, so it gets
    // the element's name here.
    state.initiator = state.kind == SubresourceKind::Frame ? L"frame" : L"iframe";
    loadedFiles_.reset();
    failures_.reset();
}

// Accepts a record of any kind and clears what an earlier success left, so that no stale image,
// sheet or frame document is served. The reason must not be empty, or Failures() passes the record
// over. It is not erased by a later success, but Failures() skips records that are loaded.
void HtmlDocument::SetFailed(std::size_t handle, std::string reason)
{
    if (handle >= resources_.size()) AtlThrow(E_INVALIDARG);
    html::ResourceState& state = resources_[handle];
    state.loaded = false;
    state.failure = std::move(reason);
    loadedFiles_.reset();
    failures_.reset();
    state.image = {};
    state.sheet = {};
    state.frameDocument.reset();
    state.frameReachable = false;
}

HRESULT HtmlDocument::get_URL(std::wstring* url)
{
    if (!url) return E_POINTER;
    *url = Widen(url_);
    return S_OK;
}

HRESULT HtmlDocument::get_title(std::wstring* title)
{
    if (!title) return E_POINTER;
    title->clear();
    for (const Node* element : tree_->Elements()) {
        if (!element->IsHtml(L"title")) continue;
        std::wstring text;
        for (const Node* child : element->children)
            if (child->type == html::NodeType::Text) text += Widen(child->data);
        bool pendingSpace = false;
        for (wchar_t c : text) {
            if (IsAsciiWhitespace(c)) {
                // A space is held back until another character follows, so runs collapse to one
                // and both ends are trimmed: "  A \n B " becomes "A B".
                pendingSpace = !title->empty();
                continue;
            }
            if (pendingSpace) *title += L' ';
            pendingSpace = false;
            *title += c;
        }
        // The first HTML title decides, even when it is empty; an SVG title is passed over by
        // IsHtml.
        break;
    }
    return S_OK;
}

namespace {

std::vector<const Node*> ElementsNamed(const html::DomTree& tree, std::wstring_view name)
{
    std::vector<const Node*> found;
    for (const Node* element : tree.Elements())
        if (element->IsHtml(name)) found.push_back(element);
    return found;
}

// Hands the collection's reference to the caller, who must release it. On a null `out` the ComPtr
// releases the collection on return.
template <class T>
HRESULT GiveCollection(T** out, ComPtr<T> collection)
{
    if (!out) return E_POINTER;
    *out = collection.detach();
    return S_OK;
}

} // namespace

HRESULT HtmlDocument::get_all(IHTMLElementCollection** all)
{
    // Copied element by element because the tree keeps Node pointers and the collection takes
    // const ones.
    std::vector<const Node*> elements(tree_->Elements().begin(), tree_->Elements().end());
    return GiveCollection(all, html::MakeElementCollection(this, std::move(elements)));
}

HRESULT HtmlDocument::get_images(IHTMLElementCollection** images)
{
    return GiveCollection(images, html::MakeElementCollection(this, ElementsNamed(*tree_, L"img")));
}

HRESULT HtmlDocument::get_scripts(IHTMLElementCollection** scripts)
{
    return GiveCollection(scripts, html::MakeElementCollection(this, ElementsNamed(*tree_, L"script")));
}

HRESULT HtmlDocument::get_styleSheets(IHTMLStyleSheetsCollection** sheets)
{
    return GiveCollection(sheets, html::MakeStyleSheets(this));
}

HRESULT HtmlDocument::get_frames(IHTMLFramesCollection2** frames)
{
    return GiveCollection(frames, html::MakeFrameWindows(this));
}

HRESULT HtmlDocument::get_documentElement(IHTMLElement** root)
{
    if (!root) return E_POINTER;
    *root = nullptr;
    const Node* element = tree_->DocumentElement();
    if (!element) return S_FALSE;
    ComPtr<IDispatch> object = html::MakeNodeObject(this, *element);
    // QueryInterface adds the caller's reference; the one held by `object` goes at the end of the
    // scope.
    return object->QueryInterface(IHTMLElement::iid, reinterpret_cast<void**>(root));
}

HRESULT HtmlDocument::get_doctype(IHTMLDOMNode** doctype)
{
    if (!doctype) return E_POINTER;
    *doctype = html::MakeDoctypeObject(this).detach();
    return *doctype ? S_OK : S_FALSE;
}

HRESULT HtmlDocument::EnumObjects(std::uint32_t flags, IEnumUnknown** objects)
{
    if (!objects) return E_POINTER;
    *objects = html::EnumEmbeddedObjects(*this, flags).detach();
    return S_OK;
}

// Builds the list of file handles on first use and keeps it until a setter resets it. The returned
// reference should not be held across such a call.
const std::vector<std::size_t>& HtmlDocument::LoadedFiles() const
{
    if (loadedFiles_) return *loadedFiles_;
    std::vector<std::size_t> files;
    for (std::size_t i = 0; i < resources_.size(); ++i)
        if (resources_[i].loaded && (resources_[i].kind == SubresourceKind::Other || IsFrameFile(resources_[i])))
            files.push_back(i);
    // In document order, whatever order the loads ended in; an address
    // named twice (by two sheets) once, where it comes first.
    std::sort(files.begin(), files.end(),
              [this](std::size_t a, std::size_t b) { return resources_[a].order < resources_[b].order; });
    std::unordered_set<std::string> listed;
    loadedFiles_.emplace();
    for (std::size_t file : files)
        if (listed.insert(resources_[file].url).second) loadedFiles_->push_back(file);
    return *loadedFiles_;
}

HRESULT HtmlDocument::get_fileCount(std::int32_t* count)
{
    if (!count) return E_POINTER;
    *count = static_cast<std::int32_t>(LoadedFiles().size());
    return S_OK;
}

// The index counts positions in LoadedFiles(), not handles, and a file that finishes later can
// shift them. On an error the output strings are left untouched.
HRESULT HtmlDocument::getFile(std::int32_t index, std::wstring* url, std::wstring* initiator)
{
    if (!url || !initiator) return E_POINTER;
    const auto& files = LoadedFiles();
    if (index < 0 || static_cast<std::size_t>(index) >= files.size()) return E_INVALIDARG;
    const html::ResourceState& file = resources_[files[static_cast<std::size_t>(index)]];
    *url = Widen(file.url);
    *initiator = file.initiator;
    return S_OK;
}

// Collects the records that carry a failure reason and are not loaded; a record still waiting for
// its result has no reason and is left out. The list is cached in the same way as LoadedFiles().
const std::vector<HtmlDocument::Failure>& HtmlDocument::Failures() const
{
    if (failures_) return *failures_;
    std::vector<std::size_t> failed;
    for (std::size_t i = 0; i < resources_.size(); ++i)
        if (!resources_[i].loaded && !resources_[i].failure.empty()) failed.push_back(i);
    std::sort(failed.begin(), failed.end(),
              [this](std::size_t a, std::size_t b) { return resources_[a].order < resources_[b].order; });
    std::unordered_set<std::string> listed;
    failures_.emplace();
    for (std::size_t record : failed) {
        const std::string url = WithoutFragment(resources_[record].url);
        // Records whose addresses differ just in the fragment count as one failure, with the
        // reason of the one that comes first in the page.
        if (listed.insert(url).second) failures_->push_back({url, resources_[record].failure});
    }
    // Imports left out by a bound have no record and so no place to sort by; they follow at the
    // end, unless their address is already listed.
    for (const auto& [url, reason] : importsLeftOut_)
        if (listed.insert(url).second) failures_->push_back({url, reason});
    return *failures_;
}

HRESULT HtmlDocument::get_failureCount(std::int32_t* count)
{
    if (!count) return E_POINTER;
    *count = static_cast<std::int32_t>(Failures().size());
    return S_OK;
}

// Positions follow Failures(), so read the count and the entries without recording results in
// between.
HRESULT HtmlDocument::getFailure(std::int32_t index, std::wstring* url, std::wstring* reason)
{
    if (!url || !reason) return E_POINTER;
    const auto& failures = Failures();
    if (index < 0 || static_cast<std::size_t>(index) >= failures.size()) return E_INVALIDARG;
    *url = Widen(failures[static_cast<std::size_t>(index)].url);
    *reason = Widen(failures[static_cast<std::size_t>(index)].reason);
    return S_OK;
}
