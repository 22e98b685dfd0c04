// The anchors and forms of one document, for link rewriting.
//
// Processing gathers: every anchor or form item the expression selects
// (those the page wrote relatively) enters the link targets of a
// CLinksReplacer as a page that elements named by the element-name
// expression link to, so that the one pass writes their full address
// ("src") in place of the relative one. The pass runs when the text is
// asked for, once for both replacers.
#pragma once

#include "saving/links_replacer.h"

#include <string>

class CSrcRelSrcToSrcReplacer : public CXPathNodeProcessor {
public:
    // `tagPattern` is the element-name expression ("[aA]", "[fF][oO][rR][mM]"),
    // a regular expression matched against lower-case element names; `links`
    // holds the text and the targets, and must outlive this object.
    CSrcRelSrcToSrcReplacer(std::wstring expression, CLinksReplacer& links, std::wstring tagPattern);
    ~CSrcRelSrcToSrcReplacer() = default;

    // Enters one item's "src". Raises boost::regex_error for an element-name
    // expression the library refuses.
    void ProcessNode(ComPtr<IXMLDOMNode> node) override;

    void SetTagPattern(const std::wstring& pattern) { tagPattern = pattern; }
    // The rewritten text (CLinksReplacer::GetText).
    std::wstring GetText() { return links.GetText(); }
    // The rewritten text appended to `out` as UTF-8 (CLinksReplacer::TakeText).
    void TakeText(std::string& out) { links.TakeText(out); }

private:
    CLinksReplacer& links;
    std::wstring tagPattern;
};
