// Rewrites the links of anchors or forms that the page wrote relatively
// ("relsrc", "relrootsrc") into their full address ("src"), in the start
// tags of one element kind at a time.
#pragma once

#include "saving/node_processor.h"

#include <set>
#include <string>

class CSrcRelSrcToSrcReplacer : public CXPathNodeProcessor {
public:
    // `tagPattern` is the element-name expression ("[aA]", "[fF][oO][rR][mM]").
    CSrcRelSrcToSrcReplacer(std::wstring expression, std::wstring text, std::wstring tagPattern);
    ~CSrcRelSrcToSrcReplacer() = default;

    // Forgets the addresses of the previous run, then selects and rewrites.
    void Process(ComPtr<IXMLDOMNode> context) override;
    // Rewrites the links of one item to its "src". Raises boost::regex_error
    // for a pattern the library refuses.
    void ProcessNode(ComPtr<IXMLDOMNode> node) override;

    void SetTagPattern(const std::wstring& pattern) { tagPattern = pattern; }
    std::wstring GetText() const { return text; }

private:
    std::wstring text;
    std::wstring tagPattern;
    // Addresses already turned into alternatives in this run.
    std::set<std::wstring> handled;
};
