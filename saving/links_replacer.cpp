#include "saving/links_replacer.h"

#include "platform/shell/relative_path.h"
#include "saving/rewrite_texts.h"

#include <vector>

namespace {

const wchar_t kItems[] =
    L"(css/item|images/item|scripts/item|objects/*/item|frame)"
    L"[(@src != '' or @relsrc != '') and (@savedPath != '' or @reservedPath != '')]";

} // namespace

CLinksReplacer::CLinksReplacer(std::wstring text_, std::wstring fromPath_)
    : CXPathNodeProcessor(kItems), text(std::move(text_)), fromPath(std::move(fromPath_))
{
}

std::wstring CLinksReplacer::LinkForHtml(const std::wstring& path)
{
    std::wstring link;
    for (wchar_t c : path) {
        switch (c) {
        case L'"': link += L"%22"; break;
        case L'#': link += L"%23"; break;
        case L'%': link += L"%25"; break;
        case L'?': link += L"%3F"; break;
        default: link += c;
        }
    }
    return link;
}

void CLinksReplacer::ProcessNode(ComPtr<IXMLDOMNode> node)
{
    auto element = NodeAttributes::AsElement(node.get());
    if (!element) return;

    std::wstring alternation;
    std::vector<std::wstring> literals;
    const std::pair<const wchar_t*, bool> forms[] = {
        {L"src", false}, {L"relsrc", true}, {L"relrootsrc", true}};
    for (const auto& [name, relative] : forms) {
        std::wstring value;
        if (NodeAttributes::Read(element.get(), name, value))
            AddAlternative(alternation, value, relative, handled, &literals);
    }
    if (alternation.empty()) return;

    std::wstring target;
    if (!NodeAttributes::ReadNonEmpty(element.get(), L"savedPath", target))
        NodeAttributes::Read(element.get(), L"reservedPath", target);
    if (target.empty()) return;

    std::wstring link;
    if (!PathRelativePathTo(link, fromPath, target)) link = target;
    link = LinkForHtml(link);

    // Every match begins at a start tag's "<" and holds one of the
    // literals, so only the tags holding one are searched.
    const std::wstring pattern = GetRewriteText(RewriteText::kLinkOpeningPiece) + alternation +
                                 GetRewriteText(RewriteText::kLinkClosingPiece);
    const std::wstring format = L"(?1$1)(?2$2)(?3)(?4\"" + EscapeForFormat(link) +
                                L"\" )(?6)(?7$7)(?8$8)";
    ReplaceInTagsHolding(text, pattern, format, literals);
}
