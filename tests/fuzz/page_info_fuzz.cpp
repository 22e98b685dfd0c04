// Fuzzes the page-info pipeline on random pages, as the complete-page save
// runs it: the bytes are parsed as a page (each frame gets a document made
// of the same bytes), the frame analyser and its members write the
// page-info tree, the stored stylesheet transforms it, frame source
// resolution makes every address full, and the resolved text must load as
// XML with a root element.
#include "analysis/xml_provider.h"
#include "frames/frame_src_processor.h"
#include "frames/page_analysers.h"
#include "pipelines/page_info_stylesheet.h"
#include "pipelines/unscramble_text.h"
#include "platform/base/text.h"
#include "platform/html/html_document.h"
#include "platform/xml/xml_dom.h"

#include <cstddef>
#include <vector>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

void Expect(bool condition)
{
    if (!condition) std::abort();
}

const ComPtr<IXMLDOMDocument2>& Stylesheet()
{
    static const ComPtr<IXMLDOMDocument2> sheet = [] {
        std::string text;
        Expect(UnscrambleText(kStoredPageInfoStylesheet, kPageInfoStylesheetKey, text));
        auto document = ZoXMLInfoExtractors::CreateXmlDocument();
        VARIANT_BOOL loaded = VARIANT_FALSE;
        document->loadXML(Widen(text), &loaded);
        Expect(loaded == VARIANT_TRUE);
        return document;
    }();
    return sheet;
}

// The page, with every load given a result the way the loader gives them.
ComPtr<HtmlDocument> LoadPage(std::string_view bytes)
{
    const std::wstring text = Widen(bytes);
    auto page = HtmlDocument::Parse(text, "http://fuzz.example/dir/page.html");
    // A sheet's text is the page's own, so its imports and files are loaded too.
    std::vector<Subresource> loads = page->Subresources();
    while (!loads.empty()) {
        const Subresource load = loads.back();
        loads.pop_back();
        switch (load.kind) {
        case SubresourceKind::Image: page->SetImageLoaded(load.handle, bytes.size(), bytes, ""); break;
        case SubresourceKind::StyleSheet:
            for (const Subresource& named : page->SetStyleSheetText(load.handle, {text, "UTF-8", load.url}))
                loads.push_back(named);
            break;
        case SubresourceKind::Script: page->SetScriptLoaded(load.handle); break;
        case SubresourceKind::Other: page->SetFileLoaded(load.handle); break;
        case SubresourceKind::Frame:
        case SubresourceKind::InlineFrame:
            page->SetFrameDocument(load.handle, HtmlDocument::Parse(text, load.url), true);
            break;
        }
    }
    return page;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    ZoXMLInfoExtractors::CPageAnalysers analysers;
    analysers.Process(QueryInterfaceAs<IHTMLDocument2>(LoadPage(bytes)));
    const ComPtr<IXMLDOMElement> tree = analysers.frame.GetElement();
    Expect(tree != nullptr);

    std::wstring transformed;
    Expect(SUCCEEDED(tree->transformNode(Stylesheet().get(), &transformed)));
    ZoXMLInfoExtractors::CSAXFrameSrcProcessor resolver;
    resolver.Run(transformed);

    auto resolved = ZoXMLInfoExtractors::CreateXmlDocument();
    VARIANT_BOOL loaded = VARIANT_FALSE;
    resolved->loadXML(resolver.GetResult(), &loaded);
    Expect(loaded == VARIANT_TRUE);
    ComPtr<IXMLDOMElement> root;
    resolved->get_documentElement(root.put());
    Expect(root != nullptr);
    return 0;
}
