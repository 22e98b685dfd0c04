#include "platform/html/style_sheets.h"

#include "platform/com/text.h"
#include "platform/html/dom_tree.h"
#include "platform/html/resource_state.h"

#include <vector>

namespace html {

namespace {

class StyleSheet final : public HtmlObject<IHTMLStyleSheet> {
public:
    StyleSheet(ComPtr<HtmlDocument> document, const Node& owner)
        : document_(std::move(document)), owner_(owner) {}

    HRESULT get_href(std::wstring* href) override
    {
        if (!href) return E_POINTER;
        const ResourceState* state = document_->ResourceOf(owner_);
        *href = state ? Widen(state->url) : std::wstring();
        return S_OK;
    }

    HRESULT get_cssText(std::wstring* text) override
    {
        if (!text) return E_POINTER;
        text->clear();
        if (const ResourceState* state = document_->ResourceOf(owner_)) {
            if (state->loaded) *text = state->cssText;
            return S_OK;
        }
        for (const Node* child : owner_.children)
            if (child->type == NodeType::Text) *text += child->data;
        return S_OK;
    }

private:
    ComPtr<HtmlDocument> document_;
    const Node& owner_;   // the <style> or <link> element
};

class StyleSheets final : public HtmlObject<IHTMLStyleSheetsCollection> {
public:
    StyleSheets(ComPtr<HtmlDocument> document, std::vector<const Node*> owners)
        : document_(std::move(document)), owners_(std::move(owners)) {}

    HRESULT get_length(std::int32_t* length) override
    {
        if (!length) return E_POINTER;
        *length = static_cast<std::int32_t>(owners_.size());
        return S_OK;
    }

    HRESULT item(VARIANT* index, VARIANT* sheet) override
    {
        if (!sheet) return E_POINTER;
        *sheet = VARIANT();
        if (!index || index->vt != VT_I4 || index->lVal < 0
            || static_cast<std::size_t>(index->lVal) >= owners_.size())
            return E_INVALIDARG;
        auto object = ComPtr<IHTMLStyleSheet>::Adopt(
            new StyleSheet(document_, *owners_[static_cast<std::size_t>(index->lVal)]));
        *sheet = VARIANT(static_cast<IDispatch*>(object.get()));
        return S_OK;
    }

private:
    ComPtr<HtmlDocument> document_;
    std::vector<const Node*> owners_;   // nodes of document_'s tree
};

} // namespace

ComPtr<IHTMLStyleSheetsCollection> MakeStyleSheets(const ComPtr<HtmlDocument>& document)
{
    std::vector<const Node*> owners;
    for (const Node* element : document->Tree().Elements()) {
        bool style = element->name == L"style"
                     && (element->ns == Namespace::Html || element->ns == Namespace::Svg);
        const ResourceState* state = document->ResourceOf(*element);
        bool linked = state && state->kind == SubresourceKind::StyleSheet;
        if (style || linked) owners.push_back(element);
    }
    return ComPtr<IHTMLStyleSheetsCollection>::Adopt(new StyleSheets(document, std::move(owners)));
}

} // namespace html
