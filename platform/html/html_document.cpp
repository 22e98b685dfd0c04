#include "platform/html/html_document.h"

#include "platform/com/com_error.h"
#include "platform/com/text.h"
#include "platform/html/address.h"
#include "platform/html/dom_builder.h"
#include "platform/html/dom_node_interfaces.h"
#include "platform/html/dom_objects.h"
#include "platform/html/dom_tree.h"
#include "platform/html/embedded_objects.h"
#include "platform/html/frame_windows.h"
#include "platform/html/image_header.h"
#include "platform/html/resource_state.h"
#include "platform/html/style_sheets.h"

#include <optional>

using html::Node;

namespace {

// True when the space-separated token list `list` holds `token`, compared
// ASCII case-insensitively (rel="Alternate StyleSheet").
bool HasToken(std::wstring_view list, std::wstring_view token)
{
    std::size_t i = 0;
    while (i < list.size()) {
        while (i < list.size() && IsAsciiWhitespace(list[i])) ++i;
        std::size_t start = i;
        while (i < list.size() && !IsAsciiWhitespace(list[i])) ++i;
        if (i > start && AsciiLower(list.substr(start, i - start)) == token) return true;
    }
    return false;
}

// The kind of load an element makes and the attribute naming its address.
std::optional<std::pair<SubresourceKind, const wchar_t*>> LoadOf(const Node& node)
{
    if (node.ns != html::Namespace::Html) return std::nullopt;
    if (node.name == L"img") return std::pair {SubresourceKind::Image, L"src"};
    if (node.name == L"script") return std::pair {SubresourceKind::Script, L"src"};
    if (node.name == L"frame") return std::pair {SubresourceKind::Frame, L"src"};
    if (node.name == L"iframe") return std::pair {SubresourceKind::InlineFrame, L"src"};
    if (node.name == L"link") {
        const std::wstring* rel = node.Attr(L"rel");
        if (rel && HasToken(*rel, L"stylesheet")) return std::pair {SubresourceKind::StyleSheet, L"href"};
    }
    return std::nullopt;
}

} // namespace

HtmlDocument::HtmlDocument(std::unique_ptr<html::DomTree> tree, std::string url)
    : tree_(std::move(tree)), url_(std::move(url)), baseUrl_(url_)
{
}

HtmlDocument::~HtmlDocument() = default;

ComPtr<HtmlDocument> HtmlDocument::Parse(std::wstring_view page, const std::string& url)
{
    auto document = ComPtr<HtmlDocument>::Adopt(new HtmlDocument(html::BuildDomTree(page), url));
    html::DomTree& tree = *document->tree_;

    // The HTML standard's document base URL: the first <base> with an href.
    for (const Node* element : tree.Elements()) {
        if (!element->IsHtml(L"base")) continue;
        const std::wstring* href = element->Attr(L"href");
        if (!href) continue;
        std::string base = html::ResolveAddress(url, *href);
        if (!base.empty()) document->baseUrl_ = std::move(base);
        break;
    }

    for (Node* element : tree.Elements()) {
        auto load = LoadOf(*element);
        if (!load) continue;
        const std::wstring* address = element->Attr(load->second);
        if (!address) continue;
        std::string resolved = html::ResolveAddress(document->baseUrl_, *address);
        if (resolved.empty()) continue;
        html::ResourceState state;
        state.kind = load->first;
        state.url = std::move(resolved);
        state.node = element;
        element->resource = static_cast<std::int32_t>(document->resources_.size());
        document->resources_.push_back(std::move(state));
    }
    return document;
}

ComPtr<HtmlDocument> HtmlDocument::Unread(const std::string& url)
{
    return ComPtr<HtmlDocument>::Adopt(new HtmlDocument(std::make_unique<html::DomTree>(), url));
}

std::vector<Subresource> HtmlDocument::Subresources() const
{
    std::vector<Subresource> list;
    list.reserve(resources_.size());
    for (std::size_t i = 0; i < resources_.size(); ++i)
        list.push_back({resources_[i].kind, resources_[i].url, i});
    return list;
}

html::ResourceState& HtmlDocument::Record(std::size_t handle, SubresourceKind kind)
{
    if (handle >= resources_.size() || resources_[handle].kind != kind) AtlThrow(E_INVALIDARG);
    return resources_[handle];
}

const html::ResourceState* HtmlDocument::ResourceOf(const Node& node) const
{
    if (node.resource < 0 || static_cast<std::size_t>(node.resource) >= resources_.size())
        return nullptr;
    return &resources_[static_cast<std::size_t>(node.resource)];
}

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

void HtmlDocument::SetStyleSheetText(std::size_t handle, std::wstring text)
{
    html::ResourceState& state = Record(handle, SubresourceKind::StyleSheet);
    state.loaded = true;
    state.cssText = std::move(text);
}

void HtmlDocument::SetScriptLoaded(std::size_t handle)
{
    Record(handle, SubresourceKind::Script).loaded = true;
}

void HtmlDocument::SetFrameDocument(std::size_t handle, ComPtr<HtmlDocument> document,
                                    bool reachable)
{
    if (handle >= resources_.size()) AtlThrow(E_INVALIDARG);
    SubresourceKind kind = resources_[handle].kind;
    if (kind != SubresourceKind::Frame && kind != SubresourceKind::InlineFrame)
        AtlThrow(E_INVALIDARG);
    html::ResourceState& state = resources_[handle];
    state.loaded = document != nullptr;
    state.frameDocument = std::move(document);
    state.frameReachable = reachable;
}

void HtmlDocument::SetFailed(std::size_t handle)
{
    if (handle >= resources_.size()) AtlThrow(E_INVALIDARG);
    html::ResourceState& state = resources_[handle];
    state.loaded = false;
    state.image = {};
    state.cssText.clear();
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
            if (child->type == html::NodeType::Text) text += child->data;
        bool pendingSpace = false;
        for (wchar_t c : text) {
            if (IsAsciiWhitespace(c)) {
                pendingSpace = !title->empty();
                continue;
            }
            if (pendingSpace) *title += L' ';
            pendingSpace = false;
            *title += c;
        }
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
