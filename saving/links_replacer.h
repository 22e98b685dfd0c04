// Rewrites the links of one document's HTML text that hold the address of a
// resource or child frame (in any of the forms "src", "relsrc" and
// "relrootsrc" record) into the path of its local copy, relative to the
// file the text will be written to.
#pragma once

#include "saving/node_processor.h"

#include <set>
#include <string>

class CLinksReplacer : public CXPathNodeProcessor {
public:
    // `text` is the HTML to rewrite, `fromPath` the full path of the file it
    // will be written to. Select with the frame element as context.
    CLinksReplacer(std::wstring text, std::wstring fromPath);
    ~CLinksReplacer() = default;

    // Rewrites the links of one item, unless every address it records was
    // handled by an earlier item. Raises boost::regex_error for a pattern
    // the library refuses.
    void ProcessNode(ComPtr<IXMLDOMNode> node) override;
    std::wstring GetText() const { return text; }

    // A local path as a link in HTML: the characters that would end the
    // attribute value or start a query, fragment or escape ('"', '?', '#',
    // '%') are percent-encoded.
    static std::wstring LinkForHtml(const std::wstring& path);

private:
    std::wstring text;
    std::wstring fromPath;
    // Addresses already turned into alternatives; never emptied.
    std::set<std::wstring> handled;
};
