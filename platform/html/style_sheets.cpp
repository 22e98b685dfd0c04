#include "platform/html/style_sheets.h"

#include "platform/base/text.h"
#include "platform/html/dom_tree.h"
#include "platform/html/resource_state.h"

#include <vector>

namespace html {

namespace {

// One sheet: a <style> element (no record), a linked sheet (its element
// and record) or an imported one (a record only).
struct SheetSource {
    const Node* owner;         // does not own; null for an import
    std::size_t record;        // the load record's handle; kNoRecord for a <style> element
};

constexpr std::size_t kNoRecord = static_cast<std::size_t>(-1);

ComPtr<IHTMLStyleSheetsCollection> MakeCollection(const ComPtr<HtmlDocument>& document,
                                                  std::vector<SheetSource> sheets);

class StyleSheet final : public HtmlObject<IHTMLStyleSheet> {
public:
    StyleSheet(ComPtr<HtmlDocument> document, SheetSource source)
        : document_(std::move(document)), source_(source) {}

    HRESULT get_href(std::wstring* href) override
    {
        if (!href) return E_POINTER;
        const ResourceState* state = Record();
        *href = state ? Widen(state->url) : std::wstring();
        return S_OK;
    }

    HRESULT get_cssText(std::wstring* text) override
    {
        if (!text) return E_POINTER;
        text->clear();
        if (source_.record != kNoRecord) {
            if (const ResourceState* state = Loaded()) *text = state->sheet.text;
            return S_OK;
        }
        *text = StyleElementText(*source_.owner);
        return S_OK;
    }

    HRESULT get_imports(IHTMLStyleSheetsCollection** imports) override
    {
        if (!imports) return E_POINTER;
        const ResourceState* state = Record();
        const std::vector<std::size_t> handles =
            state ? state->imports : source_.owner ? document_->StyleElementImports(*source_.owner)
                                                   : std::vector<std::size_t>();
        std::vector<SheetSource> sheets;
        for (std::size_t handle : handles) sheets.push_back({nullptr, handle});
        *imports = MakeCollection(document_, std::move(sheets)).detach();
        return S_OK;
    }

    HRESULT get_charset(std::wstring* charset) override
    {
        if (!charset) return E_POINTER;
        const ResourceState* state = Loaded();
        *charset = state ? Widen(state->sheet.encoding) : std::wstring();
        return S_OK;
    }

    HRESULT get_responseUrl(std::wstring* url) override
    {
        if (!url) return E_POINTER;
        const ResourceState* state = Loaded();
        *url = state ? Widen(state->sheet.url) : std::wstring();
        return S_OK;
    }

private:
    ~StyleSheet() override = default;

    const ResourceState* Record() const
    {
        return source_.record == kNoRecord ? nullptr : document_->ResourceAt(source_.record);
    }
    const ResourceState* Loaded() const
    {
        const ResourceState* state = Record();
        return state && state->loaded ? state : nullptr;
    }

    ComPtr<HtmlDocument> document_;   // keeps the owner and the record alive
    SheetSource source_;
};

class StyleSheets final : public HtmlObject<IHTMLStyleSheetsCollection> {
public:
    StyleSheets(ComPtr<HtmlDocument> document, std::vector<SheetSource> sheets)
        : document_(std::move(document)), sheets_(std::move(sheets)) {}

    HRESULT get_length(std::int32_t* length) override
    {
        if (!length) return E_POINTER;
        *length = static_cast<std::int32_t>(sheets_.size());
        return S_OK;
    }

    HRESULT item(VARIANT* index, VARIANT* sheet) override
    {
        if (!sheet) return E_POINTER;
        *sheet = VARIANT();
        if (!index || index->vt != VT_I4 || index->lVal < 0
            || static_cast<std::size_t>(index->lVal) >= sheets_.size())
            return E_INVALIDARG;
        ComPtr<IHTMLStyleSheet> object =
            MakeCom<StyleSheet>(document_, sheets_[static_cast<std::size_t>(index->lVal)]);
        *sheet = VARIANT(static_cast<IDispatch*>(object.get()));
        return S_OK;
    }

private:
    ~StyleSheets() override = default;

    ComPtr<HtmlDocument> document_;
    std::vector<SheetSource> sheets_;   // parts of document_
};

ComPtr<IHTMLStyleSheetsCollection> MakeCollection(const ComPtr<HtmlDocument>& document,
                                                  std::vector<SheetSource> sheets)
{
    return MakeCom<StyleSheets>(document, std::move(sheets));
}

} // namespace

bool IsStyleElement(const Node& element)
{
    return element.name == L"style" && (element.ns == Namespace::Html || element.ns == Namespace::Svg);
}

std::wstring StyleElementText(const Node& element)
{
    std::wstring text;
    for (const Node* child : element.children)
        if (child->type == NodeType::Text) text += Widen(child->data);
    return text;
}

ComPtr<IHTMLStyleSheetsCollection> MakeStyleSheets(const ComPtr<HtmlDocument>& document)
{
    std::vector<SheetSource> sheets;
    for (const Node* element : document->Tree().Elements()) {
        const bool style = IsStyleElement(*element);
        const ResourceState* state = document->ResourceOf(*element);
        bool linked = state && state->kind == SubresourceKind::StyleSheet;
        if (linked) sheets.push_back({element, static_cast<std::size_t>(element->resource)});
        else if (style) sheets.push_back({element, kNoRecord});
    }
    return MakeCollection(document, std::move(sheets));
}

} // namespace html
