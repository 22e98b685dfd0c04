#include "saving/links_replacer.h"

#include "platform/base/text.h"

namespace {

// Saved or not: a link to one that was not saved leads to the web.
const wchar_t kItems[] =
    L"(css/item|cssimports/item|images/item|resources/item|scripts/item|objects/*/item|failed/item|frame)"
    L"[@src != '']";
// Every document of the save, the page itself included.
const wchar_t kDocuments[] = L"//frame[@src != '' and @reservedPath != '']";

} // namespace

CLinksReplacer::CLinksReplacer(std::wstring text_, std::wstring fromPath_)
    : CLinksReplacer(Narrow(text_), std::move(fromPath_))
{
}

CLinksReplacer::CLinksReplacer(std::string utf8Text, std::wstring fromPath_)
    : CXPathNodeProcessor(kItems), text(std::move(utf8Text)), fromPath(std::move(fromPath_))
{
}

void CLinksReplacer::Process(ComPtr<IXMLDOMNode> context)
{
    auto frame = NodeAttributes::AsElement(context.get());
    std::wstring address, base;
    NodeAttributes::Read(frame.get(), L"src", address);
    NodeAttributes::Read(frame.get(), L"base", base);
    // Must precede every AddLocalCopy, which resolves its address against the base set here.
    targets.SetDocument(address, base, fromPath);
    // Comes before the document list below: the first copy of an address stays, so this frame's
    // own items win.
    CXPathNodeProcessor::Process(context);
    // A link to any document of the save leads to its file, so that the
    // links of a frame set's table of contents stay inside the saved page.
    ComPtr<IXMLDOMNodeList> documents;
    // The leading "//" searches from the root of the tree, so frames outside `context` are found
    // too.
    if (context) context->selectNodes(kDocuments, documents.put());
    ComPtr<IXMLDOMNode> document;
    while (documents && documents->nextNode(document.put()) == S_OK && document) {
        auto element = NodeAttributes::AsElement(document.get());
        std::wstring src, path;
        NodeAttributes::Read(element.get(), L"src", src);
        NodeAttributes::Read(element.get(), L"reservedPath", path);
        targets.AddLocalCopy(src, path);
    }
}

void CLinksReplacer::ProcessNode(ComPtr<IXMLDOMNode> node)
{
    auto element = NodeAttributes::AsElement(node.get());
    if (!element) return;
    std::wstring src, target;
    if (!NodeAttributes::ReadNonEmpty(element.get(), L"src", src)) return;
    if (!NodeAttributes::ReadNonEmpty(element.get(), L"savedPath", target))
        NodeAttributes::Read(element.get(), L"reservedPath", target);
    if (target.empty()) targets.AddUnsaved(src);
    else targets.AddLocalCopy(src, target);
}

std::wstring CLinksReplacer::GetText()
{
    if (!rewritten) {
        std::string out;
        pass.RunInto(text, targets, out);
        text = std::move(out);
        rewritten = true;
    }
    return Widen(text);
}

void CLinksReplacer::TakeText(std::string& out)
{
    if (rewritten) out += text;
    else pass.RunInto(text, targets, out);
    std::string().swap(text);
    rewritten = true;
}
