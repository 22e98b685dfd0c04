#include "saving/src_relsrc_to_src_replacer.h"

#include "saving/rewrite_texts.h"

#include <boost/regex.hpp>

CSrcRelSrcToSrcReplacer::CSrcRelSrcToSrcReplacer(std::wstring expression, std::wstring text_,
                                                 std::wstring tagPattern_)
    : CXPathNodeProcessor(std::move(expression)), text(std::move(text_)),
      tagPattern(std::move(tagPattern_))
{
}

void CSrcRelSrcToSrcReplacer::Process(ComPtr<IXMLDOMNode> context)
{
    handled.clear();
    CXPathNodeProcessor::Process(std::move(context));
}

void CSrcRelSrcToSrcReplacer::ProcessNode(ComPtr<IXMLDOMNode> node)
{
    auto element = NodeAttributes::AsElement(node.get());
    if (!element) return;

    // The new address is the item's own, also when an earlier item with the
    // same address was handled: its relative forms may still be new, and
    // left relative they would point nowhere from the saved file.
    std::wstring url;
    std::wstring alternation;
    if (NodeAttributes::Read(element.get(), L"src", url)) AddAlternative(alternation, url, false, handled);
    for (const wchar_t* name : {L"relsrc", L"relrootsrc"}) {
        std::wstring value;
        if (NodeAttributes::Read(element.get(), name, value))
            AddAlternative(alternation, value, true, handled);
    }
    if (alternation.empty() || url.empty()) return;

    const boost::wregex pattern(L"(<[[:blank:]]*" + tagPattern +
                                    GetRewriteText(RewriteText::kTagMiddlePiece) + alternation +
                                    GetRewriteText(RewriteText::kTagClosingPiece),
                                boost::regex::perl);
    // A '"' in the address would end the attribute value.
    std::wstring link;
    for (wchar_t c : url) link += c == L'"' ? std::wstring(L"%22") : std::wstring(1, c);
    const std::wstring format = L"(?1$1)(?2)(?3\"" + EscapeForFormat(link) + L"\" )(?5)(?6$6)(?7$7)";
    text = boost::regex_replace(text, pattern, format, boost::format_all);
}
