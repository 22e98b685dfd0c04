#include "saving/src_relsrc_to_src_replacer.h"

#include "saving/rewrite_texts.h"

#include <boost/regex.hpp>

#include <cctype>
#include <vector>

namespace {

// True for an element-name expression of bracket expressions of letters
// ("[aA]", "[fF][oO][rR][mM]"): one that matches letters only, so that a
// match of the tag pattern holds no "<" but its first.
bool IsNamePattern(const std::wstring& pattern)
{
    if (pattern.empty()) return false;
    std::size_t i = 0;
    while (i < pattern.size()) {
        if (pattern[i++] != L'[') return false;
        const std::size_t first = i;
        while (i < pattern.size() && pattern[i] < 0x80 && std::isalpha(static_cast<int>(pattern[i]))) ++i;
        if (i == first || i == pattern.size() || pattern[i++] != L']') return false;
    }
    return true;
}

} // namespace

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
    std::vector<std::wstring> literals;
    if (NodeAttributes::Read(element.get(), L"src", url))
        AddAlternative(alternation, url, false, handled, &literals);
    for (const wchar_t* name : {L"relsrc", L"relrootsrc"}) {
        std::wstring value;
        if (NodeAttributes::Read(element.get(), name, value))
            AddAlternative(alternation, value, true, handled, &literals);
    }
    if (alternation.empty() || url.empty()) return;

    const std::wstring pattern = L"(<[[:blank:]]*" + tagPattern +
                                 GetRewriteText(RewriteText::kTagMiddlePiece) + alternation +
                                 GetRewriteText(RewriteText::kTagClosingPiece);
    // A '"' in the address would end the attribute value.
    std::wstring link;
    for (wchar_t c : url) link += c == L'"' ? std::wstring(L"%22") : std::wstring(1, c);
    const std::wstring format = L"(?1$1)(?2)(?3\"" + EscapeForFormat(link) + L"\" )(?5)(?6$6)(?7$7)";
    if (IsNamePattern(tagPattern)) {
        // Every match begins at a start tag's "<" and holds one of the
        // literals, so only the tags holding one are searched.
        ReplaceInTagsHolding(text, pattern, format, literals);
    } else {
        const boost::wregex expression(pattern, boost::regex::perl);
        text = boost::regex_replace(text, expression, format, boost::format_all);
    }
}
