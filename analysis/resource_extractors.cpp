/*
 * Lists what a document consists of or tried to load, with one flat item per entry. Each Process
 * resets the output, obtains a collection or a counted interface from the document, and goes
 * through it by index; when that source is not available the group element stays empty. Entries
 * that cannot be read are passed over and do not stop the run. Style sheets and imported sheets
 * share AddSheet, so their items have the same form, and imports are followed recursively from the
 * document's own sheets.
 */
#include "analysis/resource_extractors.h"

#include "platform/html/document_interfaces.h"
#include "platform/html/element_interfaces.h"
#include "platform/html/style_sheet_interfaces.h"

namespace ZoXMLInfoExtractors {
namespace {

// Item i of an element collection, asked for interface T; null when the
// entry cannot be fetched or is of another kind.
template <class T>
ComPtr<T> ItemAs(IHTMLElementCollection* collection, std::int32_t i)
{
    ComPtr<IDispatch> item;
    // The first argument selects by position; the second, an index among entries of the same name,
    // stays at 0.
    if (FAILED(collection->item(VARIANT(i), VARIANT(std::int32_t {0}), item.put()))) return nullptr;
    return QueryInterfaceAs<T>(item);
}

std::int32_t Length(IHTMLElementCollection* collection)
{
    std::int32_t length = 0;
    collection->get_length(&length);
    return length;
}

void AddImage(CHTMLProcessor& analyser, IHTMLImgElement* image)
{
    VARIANT_BOOL complete = VARIANT_FALSE;
    // This test and the one for the source come before NewElement, which appends at once, so an
    // image passed over leaves no empty item.
    if (FAILED(image->get_complete(&complete)) || !complete) return;
    std::wstring src;
    if (FAILED(image->get_src(&src)) || src.empty()) return;
    auto item = analyser.NewElement(L"item", true);
    if (!item) return;
    item->setAttribute(L"src", VARIANT(src));
    std::wstring text;
    // The text and number variables serve several reads, so each attribute is written only after
    // its own read has succeeded. If the width is 120 and the height cannot be read, there is no
    // height attribute, rather than a second 120. An empty href is written, while an empty size or
    // mime is left out.
    if (SUCCEEDED(image->get_href(&text))) item->setAttribute(L"href", VARIANT(text));
    if (SUCCEEDED(image->get_fileSize(&text)) && !text.empty())
        item->setAttribute(L"size", VARIANT(text));
    std::int32_t number = 0;
    if (SUCCEEDED(image->get_width(&number))) item->setAttribute(L"width", VARIANT(number));
    if (SUCCEEDED(image->get_height(&number))) item->setAttribute(L"height", VARIANT(number));
    if (SUCCEEDED(image->get_mimeType(&text)) && !text.empty())
        item->setAttribute(L"mime", VARIANT(text));
}

// Item `i` of a sheet collection; null when it is no sheet.
ComPtr<IHTMLStyleSheet> SheetAt(IHTMLStyleSheetsCollection* sheets, std::int32_t i)
{
    // A sheet collection takes its index by address and answers in a VARIANT, unlike an element
    // collection, so the object inside has to be asked for the sheet interface.
    VARIANT index(i);
    VARIANT result;
    if (FAILED(sheets->item(&index, &result))) return nullptr;
    return QueryInterfaceAs<IHTMLStyleSheet>(result.Object());
}

std::int32_t Length(IHTMLStyleSheetsCollection* sheets)
{
    std::int32_t length = 0;
    sheets->get_length(&length);
    return length;
}

// A sheet's item: its address, what a saved copy of it is written back
// from (the encoding of its text, the address it came from when a redirect
// changed it), and its text.
void AddSheet(CHTMLProcessor& analyser, IHTMLStyleSheet* sheet, const std::wstring& href)
{
    auto item = analyser.NewElement(L"item", true);
    if (!item) return;
    item->setAttribute(L"src", VARIANT(href));
    std::wstring text;
    if (SUCCEEDED(sheet->get_charset(&text)) && !text.empty()) item->setAttribute(L"charset", VARIANT(text));
    // Written only when it says something new: a sheet with the href a.css that was answered from
    // b.css gets the base b.css, and one answered from a.css gets none.
    if (SUCCEEDED(sheet->get_responseUrl(&text)) && !text.empty() && text != href)
        item->setAttribute(L"base", VARIANT(text));
    // The CSS is stored as node text, so the XML DOM escapes characters such as the ampersand when
    // the document is written out.
    if (SUCCEEDED(sheet->get_cssText(&text)) && !text.empty()) item->put_text(text);
}

} // namespace

void CImagesExtractor::Process(ComPtr<IHTMLDocument2> document)
{
    CHTMLProcessor::Process(document);
    ComPtr<IHTMLElementCollection> images;
    // The document is called directly here, not first asked for another interface, so null has to
    // be ruled out before the call.
    if (!document || FAILED(document->get_images(images.put())) || !images) return;
    const std::int32_t length = Length(images.get());
    for (std::int32_t i = 0; i < length; ++i)
        if (auto image = ItemAs<IHTMLImgElement>(images.get(), i)) AddImage(*this, image.get());
}

void CCSSExtractor::Process(ComPtr<IHTMLDocument2> document)
{
    CHTMLProcessor::Process(document);
    ComPtr<IHTMLStyleSheetsCollection> sheets;
    if (!document || FAILED(document->get_styleSheets(sheets.put())) || !sheets) return;
    const std::int32_t length = Length(sheets.get());
    for (std::int32_t i = 0; i < length; ++i) {
        auto sheet = SheetAt(sheets.get(), i);
        if (!sheet) continue;
        // The address is always written: a style block's is empty.
        std::wstring href;
        sheet->get_href(&href);
        AddSheet(*this, sheet.get(), href);
    }
}

// The document's own sheets are only starting points and get no item here; the sheets they import
// are read at depth 1.
void CCSSImportsExtractor::Process(ComPtr<IHTMLDocument2> document)
{
    CHTMLProcessor::Process(document);
    ComPtr<IHTMLStyleSheetsCollection> sheets;
    if (!document || FAILED(document->get_styleSheets(sheets.put())) || !sheets) return;
    const std::int32_t length = Length(sheets.get());
    for (std::int32_t i = 0; i < length; ++i)
        if (auto sheet = SheetAt(sheets.get(), i)) AddImports(sheet.get(), 1);
}

void CCSSImportsExtractor::AddImports(IHTMLStyleSheet* sheet, int depth)
{
    ComPtr<IHTMLStyleSheetsCollection> imports;
    // The bound is tested on entry: sheets found in the call at depth 32 are still recorded, but
    // the call at depth 33 returns before it reads their imports.
    if (depth > kMaxDepth || FAILED(sheet->get_imports(imports.put())) || !imports) return;
    const std::int32_t length = Length(imports.get());
    for (std::int32_t i = 0; i < length; ++i) {
        auto imported = SheetAt(imports.get(), i);
        if (!imported) continue;
        std::wstring href;
        // A sheet without an address is passed over together with its own imports, whereas
        // CCSSExtractor records such a sheet with an empty src.
        if (FAILED(imported->get_href(&href)) || href.empty()) continue;
        AddSheet(*this, imported.get(), href);
        // Recursing right after the sheet's own item gives the depth-first order: if a sheet
        // imports b and c, and b imports d, the items are b, d, c.
        AddImports(imported.get(), depth + 1);
    }
}

void CResourcesExtractor::Process(ComPtr<IHTMLDocument2> document)
{
    CHTMLProcessor::Process(document);
    auto files = QueryInterfaceAs<IHTMLDocumentFiles>(document);
    if (!files) return;
    // The count stays 0 when it cannot be read, so the loop does not run.
    std::int32_t count = 0;
    files->get_fileCount(&count);
    for (std::int32_t i = 0; i < count; ++i) {
        std::wstring url, initiator;
        if (FAILED(files->getFile(i, &url, &initiator)) || url.empty()) continue;
        auto item = NewElement(L"item", true);
        if (!item) continue;
        item->setAttribute(L"src", VARIANT(url));
        // Only the address is required; an empty initiator is still written.
        item->setAttribute(L"initiator", VARIANT(initiator));
    }
}

void CFailedLoadsExtractor::Process(ComPtr<IHTMLDocument2> document)
{
    CHTMLProcessor::Process(document);
    auto failures = QueryInterfaceAs<IHTMLLoadFailures>(document);
    if (!failures) return;
    std::int32_t count = 0;
    failures->get_failureCount(&count);
    for (std::int32_t i = 0; i < count; ++i) {
        std::wstring url, reason;
        // A failure without an address is dropped, since the item could not say which load it
        // stands for.
        if (FAILED(failures->getFailure(i, &url, &reason)) || url.empty()) continue;
        auto item = NewElement(L"item", true);
        if (!item) continue;
        item->setAttribute(L"src", VARIANT(url));
        item->setAttribute(L"reason", VARIANT(reason));
    }
}

void CScriptsExtractor::Process(ComPtr<IHTMLDocument2> document)
{
    CHTMLProcessor::Process(document);
    ComPtr<IHTMLElementCollection> scripts;
    if (!document || FAILED(document->get_scripts(scripts.put())) || !scripts) return;
    const std::int32_t length = Length(scripts.get());
    for (std::int32_t i = 0; i < length; ++i) {
        auto script = ItemAs<IHTMLScriptElement>(scripts.get(), i);
        if (!script) continue;
        auto item = NewElement(L"item", true);
        if (!item) continue;
        std::wstring src;
        script->get_src(&src);
        // Written even when empty, so the presence of src does not mark an external script; its
        // value has to be looked at.
        item->setAttribute(L"src", VARIANT(src));
        std::wstring text;
        if (SUCCEEDED(script->get_text(&text)) && !text.empty()) item->put_text(text);
    }
}

} // namespace ZoXMLInfoExtractors
