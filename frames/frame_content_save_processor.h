// Writes the HTML files of a complete-page save: for every "frame" element
// of the page-info document with an address and a reserved file (the page
// itself first, then its frames in document order), its HTML text with the
// links rewritten goes to the reserved file as UTF-8 with a byte order mark,
// after the document's own doctype and html start tag.
//
// A frame without HTML text is one whose document the browser did not read
// (it passes the text bound): its bytes are copied unchanged from its
// address instead, so that no document of the page is lost.
//
// The page is written after its frames, and every file is written through a
// shell::FileReplacement: what was at the
// reserved path (an earlier save's page, a link) is replaced only by a
// complete file, and stays as it was when the writing fails.
#pragma once

#include "saving/node_processor.h"

#include <map>
#include <string>
#include <vector>

class CFrameContentSaveProcessor : public CXPathNodeProcessor {
public:
    CFrameContentSaveProcessor();
    ~CFrameContentSaveProcessor() = default;

    // Writes the selected frames' files in document order, except that the
    // first, the page itself, is written last: a cancel (net's cancel scope,
    // asked before each file) or a failure on the way leaves the earlier page
    // file as it was. Prepare then Write.
    void Process(ComPtr<IXMLDOMNode> context) override;

    // The two halves of Process: Prepare rewrites the links of every
    // selected frame's text (reading the page-info document, writing
    // nothing); Write writes the files so prepared. A caller may prepare
    // again, after the document changed, before it writes.
    void Prepare(ComPtr<IXMLDOMNode> context);
    void Write();

    // Writes one frame's file, replacing whatever was at its reserved path.
    // A file that cannot be written whole is recorded in GetFailedPaths and
    // the walk goes on with the next frame; exceptions of the link rewriters
    // (boost::regex_error, CAtlException) end it.
    void ProcessNode(ComPtr<IXMLDOMNode> node) override;

    // The reserved paths of the frames whose file could not be written
    // (whatever was there before stays), in the order they were met.
    const std::vector<std::wstring>& GetFailedPaths() const { return failedPaths; }
    // Why each of them failed, by reserved path.
    const std::map<std::wstring, std::string>& FailureReasons() const { return failureReasons; }
    // The reserved paths written, in the order they were met, and those of
    // them copied unchanged.
    const std::vector<std::wstring>& WrittenPaths() const { return writtenPaths; }
    const std::vector<std::wstring>& UnchangedPaths() const { return unchangedPaths; }

    // The bytes of a written file: EF BB BF, then as UTF-8 `doctype` (may be
    // empty), `startTag` ("<html>" when empty), `text` and "</html>".
    static std::string FileBytes(const std::wstring& doctype, const std::wstring& startTag,
                                 const std::wstring& text);

private:
    // One frame's file as Prepare leaves it.
    struct PreparedFile {
        bool frame = false;      // false: the node was no element
        std::wstring reservedPath;
        bool asServed = false;   // the bytes served for `src`, unchanged
        std::string src;
        std::string bytes;       // otherwise: the file's bytes
    };
    PreparedFile PrepareFrame(ComPtr<IXMLDOMNode> node);
    void WriteFrame(const PreparedFile& file);
    void Fail(const std::wstring& path, std::string reason);

    std::vector<PreparedFile> prepared_;

    std::vector<std::wstring> failedPaths;
    std::map<std::wstring, std::string> failureReasons;
    std::vector<std::wstring> writtenPaths;
    std::vector<std::wstring> unchangedPaths;
};
