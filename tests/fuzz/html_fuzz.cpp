// Fuzzes the document model: parses any bytes as a page, then walks every
// element, node and attribute, serialises, and reads every collection, the
// frames and the embedded objects, the way the system's analysers do. Any
// bytes also go through the image header reader.
#include "platform/base/text.h"
#include "platform/html/dom_node_interfaces.h"
#include "platform/html/element_interfaces.h"
#include "platform/html/frame_interfaces.h"
#include "platform/html/html_document.h"
#include "platform/html/image_header.h"
#include "platform/html/player_interfaces.h"
#include "platform/html/style_sheet_interfaces.h"

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace {

// The values and result codes are dropped, so the same variables can serve one getter after
// another; what counts is that each getter runs on whatever state the input produced.
void ReadImage(IHTMLImgElement* image)
{
    VARIANT_BOOL complete;
    std::wstring text;
    std::int32_t size;
    image->get_complete(&complete);
    image->get_src(&text);
    image->get_href(&text);
    image->get_fileSize(&text);
    image->get_mimeType(&text);
    image->get_width(&size);
    image->get_height(&size);
}

// Each interface is asked for independently instead of in an else chain, because one item may
// offer several; an interface the item lacks gives null and its part is skipped.
void ReadElement(const ComPtr<IDispatch>& item)
{
    std::wstring text;
    if (auto element = QueryInterfaceAs<IHTMLElement>(item)) {
        element->get_innerHTML(&text);
        element->get_tagName(&text);
    }
    if (auto image = QueryInterfaceAs<IHTMLImgElement>(item)) ReadImage(image.get());
    if (auto script = QueryInterfaceAs<IHTMLScriptElement>(item)) {
        script->get_src(&text);
        script->get_text(&text);
    }
    if (auto object = QueryInterfaceAs<IHTMLObjectElement>(item)) {
        object->get_classid(&text);
        ComPtr<IDispatch> control;
        object->get_object(control.put());
        // An object may have no control to hand out, in which case the pointer stays null and
        // there is nothing to invoke.
        if (control) {
            VARIANT result;
            // Every control gets the same three ids, whichever player it is, with null parameters.
            // The flags combine method and property get, so either kind of member can answer.
            for (DISPID id : {102, 304, 1026})
                control->Invoke(id, GUID_NULL, 0, DISPATCH_METHOD | DISPATCH_PROPERTYGET, nullptr, &result,
                                nullptr, nullptr);
        }
    }
    if (auto frame = QueryInterfaceAs<IHTMLFrameBase>(item)) frame->get_src(&text);
}

// The DOM walk, with an explicit stack.
void WalkDom(const ComPtr<HtmlDocument>& document)
{
    ComPtr<IHTMLElement> root;
    // Without a root element there is no tree to walk.
    if (QueryInterfaceAs<IHTMLDocument3>(document)->get_documentElement(root.put()) != S_OK) return;
    // The input decides how deeply elements nest, so recursion could exhaust the call stack; here
    // the pending nodes sit on the heap.
    std::vector<ComPtr<IHTMLDOMNode>> pending {QueryInterfaceAs<IHTMLDOMNode>(root)};
    while (!pending.empty()) {
        // Copied before the pop, so that the node keeps its own reference once the stack's entry
        // is destroyed.
        ComPtr<IHTMLDOMNode> node = pending.back();
        pending.pop_back();
        std::wstring name;
        node->get_nodeName(&name);
        ComPtr<IDispatch> attributes;
        // Any other result means no attribute list to read; the children below are visited either
        // way.
        if (node->get_attributes(attributes.put()) == S_OK) {
            auto list = QueryInterfaceAs<IHTMLAttributeCollection>(attributes);
            std::int32_t length = 0;
            list->get_length(&length);
            for (std::int32_t i = 0; i < length; ++i) {
                VARIANT index(i), value;
                ComPtr<IDispatch> item;
                list->item(&index, item.put());
                auto attribute = QueryInterfaceAs<IHTMLDOMAttribute>(item);
                attribute->get_nodeName(&name);
                attribute->get_nodeValue(&value);
            }
        }
        ComPtr<IDispatch> children;
        // The result is not checked, so the walk counts on every node, leaves included, handing
        // out a collection, if need be one of length 0.
        node->get_childNodes(children.put());
        auto list = QueryInterfaceAs<IHTMLDOMChildrenCollection>(children);
        std::int32_t length = 0;
        list->get_length(&length);
        for (std::int32_t i = 0; i < length; ++i) {
            ComPtr<IDispatch> child;
            list->item(i, child.put());
            // Children are pushed first to last and taken from the back, so of a, b and c the walk
            // enters c first. The order does not matter, as each node is only read.
            pending.push_back(QueryInterfaceAs<IHTMLDOMNode>(child));
        }
    }
}

// A sheet and, to a few levels, what it imports.
void ReadSheet(IHTMLStyleSheet* sheet, int depth)
{
    std::wstring text;
    sheet->get_href(&text);
    sheet->get_cssText(&text);
    sheet->get_charset(&text);
    sheet->get_responseUrl(&text);
    ComPtr<IHTMLStyleSheetsCollection> imports;
    sheet->get_imports(imports.put());
    std::int32_t length = 0;
    imports->get_length(&length);
    // Called with depth 0, this reads sheets at depths 0 to 4 and follows no imports beyond that.
    // The bound matters because every sheet is fed the same text and so can import again at each
    // level: with two imports per sheet, up to 1 + 2 + 4 + 8 + 16 = 31 sheets are read.
    for (std::int32_t i = 0; i < length && depth < 4; ++i) {
        VARIANT index(i), item;
        imports->item(&index, &item);
        ReadSheet(QueryInterfaceAs<IHTMLStyleSheet>(item.Object()).get(), depth + 1);
    }
}

void ReadCollections(const ComPtr<HtmlDocument>& document)
{
    ComPtr<IHTMLElementCollection> all;
    document->get_all(all.put());
    std::int32_t length = 0;
    all->get_length(&length);
    for (std::int32_t i = 0; i < length; ++i) {
        ComPtr<IDispatch> item;
        all->item(VARIANT(i), VARIANT(0), item.put());
        ReadElement(item);
    }

    ComPtr<IHTMLStyleSheetsCollection> sheets;
    document->get_styleSheets(sheets.put());
    // The variable still holds the element count here, so the call has to overwrite it before the
    // loop uses it.
    sheets->get_length(&length);
    for (std::int32_t i = 0; i < length; ++i) {
        VARIANT index(i), item;
        sheets->item(&index, &item);
        auto sheet = QueryInterfaceAs<IHTMLStyleSheet>(item.Object());
        ReadSheet(sheet.get(), 0);
    }

    ComPtr<IHTMLFramesCollection2> frames;
    document->get_frames(frames.put());
    frames->get_length(&length);
    for (std::int32_t i = 0; i < length; ++i) {
        VARIANT index(i), item;
        frames->item(&index, &item);
        auto window = QueryInterfaceAs<IHTMLWindow4>(item.Object());
        ComPtr<IHTMLFrameBase> frame;
        // Goes from the frame's window back to the element hosting it, a different route from the
        // element list above.
        window->get_frameElement(frame.put());
        ReadElement(QueryInterfaceAs<IDispatch>(frame));
    }

    std::int32_t files = 0;
    document->get_fileCount(&files);
    for (std::int32_t i = 0; i < files; ++i) {
        std::wstring url, initiator;
        document->getFile(i, &url, &initiator);
    }

    ComPtr<IEnumUnknown> objects;
    document->EnumObjects(OLECONTF_EMBEDDINGS, objects.put());
    for (;;) {
        ComPtr<IUnknown> object;
        // Asking for one object at a time allows the null count pointer. Any result but S_OK ends
        // the loop, including the S_FALSE that marks the end.
        if (objects->Next(1, object.put(), nullptr) != S_OK) break;
        if (auto flash = QueryInterfaceAs<IShockwaveFlash>(object)) {
            std::wstring movie;
            flash->get_Movie(&movie);
        }
    }
}

} // namespace

// The order matters: loads are given their results before the walk and the collections, so that
// those read images, sheets and frames already filled in, not just the bare parsed page.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // A size of 0 makes a valid empty view even when data is null, so empty input needs no early
    // return.
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    html::ReadImageHeader(bytes);

    auto document = HtmlDocument::Parse(Widen(bytes), "http://fuzz.example/dir/page.html");
    // Give every load a result, feeding the page's own bytes as the image
    // and its text as every sheet, whose imports then load too.
    const std::wstring text = Widen(bytes);
    std::vector<Subresource> loads = document->Subresources();
    while (!loads.empty()) {
        // Copied out because the pop destroys the entry, and pushing a sheet's imports may move
        // the whole vector.
        const Subresource load = loads.back();
        loads.pop_back();
        switch (load.kind) {
        case SubresourceKind::Image: document->SetImageLoaded(load.handle, size, bytes, ""); break;
        case SubresourceKind::StyleSheet:
            // Since all sheets get the same text, an import in it can turn up again from each of
            // them; the loop ends only once these calls stop returning new loads.
            for (const Subresource& named : document->SetStyleSheetText(load.handle, {text, "UTF-8", load.url}))
                loads.push_back(named);
            break;
        case SubresourceKind::Script: document->SetScriptLoaded(load.handle); break;
        case SubresourceKind::Other: document->SetFileLoaded(load.handle); break;
        case SubresourceKind::Frame:
        case SubresourceKind::InlineFrame:
            // A frame gets a tiny fixed page instead of the input, and that page's own loads are
            // not queued, so frames do not nest further.
            document->SetFrameDocument(load.handle, HtmlDocument::Parse(L"<p>f", load.url), true);
            break;
        }
    }
    std::wstring title;
    document->get_title(&title);
    WalkDom(document);
    ReadCollections(document);
    return 0;
}
