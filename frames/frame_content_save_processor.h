// Writes the HTML files of a complete-page save: for every "frame" element
// of the page-info document with an address, a reserved file and an HTML
// text (the page itself first, then its frames in document order), the text
// with its links rewritten goes to the reserved file as UTF-8 with a byte
// order mark, after the document's own doctype and html start tag.
#pragma once

#include "saving/node_processor.h"

#include <string>
#include <vector>

class CFrameContentSaveProcessor : public CXPathNodeProcessor {
public:
    CFrameContentSaveProcessor();
    ~CFrameContentSaveProcessor() = default;

    // Writes one frame's file, replacing whatever was at its reserved path.
    // A file that cannot be created or completely written is recorded in
    // GetFailedPaths and the walk goes on with the next frame; exceptions of
    // the link rewriters (boost::regex_error, CAtlException) end it.
    void ProcessNode(ComPtr<IXMLDOMNode> node) override;

    // The reserved paths of the frames whose file could not be created or
    // written completely (an incomplete file stays where it is), in the
    // order they were met.
    const std::vector<std::wstring>& GetFailedPaths() const { return failedPaths; }

    // The bytes of a written file: EF BB BF, then as UTF-8 `doctype` (may be
    // empty), `startTag` ("<html>" when empty), `text` and "</html>".
    static std::string FileBytes(const std::wstring& doctype, const std::wstring& startTag,
                                 const std::wstring& text);

private:
    std::vector<std::wstring> failedPaths;
};
